#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace pictova {

// Exports are JPEG when the "Image Compression" setting and the held Alt (Option) key disagree.
bool shouldCompressExport(bool compressionSetting, bool optionHeld);

// A byte count as file managers show it, in decimal units: "512 bytes", "245 KB", "1.2 MB".
std::string formatByteCount(std::size_t bytes);

struct CompressionNotification {
  std::string text;
  std::string icon;  // "compress-solid" or "no-image"
  bool operator==(const CompressionNotification&) const = default;
};

// The bezel after an export, shown only while Option is held so that the key gives feedback
// whichever way the setting points.
std::optional<CompressionNotification> compressionNotification(bool optionHeld, bool compressed,
                                                               std::optional<std::size_t> bytes);

}  // namespace pictova
