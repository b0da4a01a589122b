/*
 * Decides whether an export is compressed and words the notice about it, giving the size in short
 * decimal units.
 */
#include "image/CompressionDecision.h"

#include <cmath>

#include <fmt/format.h>

namespace pictova {

bool shouldCompressExport(bool compressionSetting, bool optionHeld) { return compressionSetting != optionHeld; }

std::string formatByteCount(std::size_t bytes) {
  if (bytes == 0) return "Zero KB";
  if (bytes == 1) return "1 byte";
  if (bytes < 1000) return fmt::format("{} bytes", bytes);
  const double kb = bytes / 1000.0;
  // This limit and the one for MB lie where rounding would reach 1000, so the next unit takes
  // over: 999499 bytes gives "999 KB", but 999500 gives "1.0 MB".
  if (kb < 999.5) return fmt::format("{} KB", static_cast<long long>(std::lround(kb)));
  const double mb = bytes / 1e6;
  if (mb < 999.95) return fmt::format("{:.1f} MB", mb);
  return fmt::format("{:.2f} GB", bytes / 1e9);
}

std::optional<CompressionNotification> compressionNotification(bool optionHeld, bool compressed,
                                                               std::optional<std::size_t> bytes) {
  if (!optionHeld) return std::nullopt;
  // No size leaves the brackets out of the text, while a size of 0 is still shown, as "Zero KB".
  const std::optional<std::string> size = bytes ? std::optional(formatByteCount(*bytes)) : std::nullopt;
  if (compressed) return CompressionNotification{"Compressed" + (size ? " (" + *size + ")" : ""), "compress-solid"};
  return CompressionNotification{"Compression Skipped" + (size ? "\n(" + *size + ")" : ""), "no-image"};
}

}  // namespace pictova
