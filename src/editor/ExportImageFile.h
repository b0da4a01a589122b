#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "image/PixelBuffer.h"

namespace pictova {

enum class ExportImageFormat { png, jpeg };

// What writing an exported image gave: the file and its size, or why there is none.
struct ImageFileWrite {
  std::filesystem::path file;
  std::size_t bytes = 0;
  // Set on failure: a sentence that can be shown to the user.
  std::optional<std::string> error;
  // The image had no encoding (nothing was written).
  bool encodingFailed = false;

  explicit operator bool() const { return !error; }
};

// Writing exported images: encoded (interlaced PNG, or JPEG at quality 90) and written
// atomically, so that a reader never sees half a file, with mode 0600 since screenshots can hold
// secrets. Safe on any thread; the export runs it on a worker.
namespace ExportImageFile {

// Privacy: only the user may read what we write.
inline constexpr unsigned kFileMode = 0600;

std::optional<std::vector<std::uint8_t>> encode(const PixelBuffer& image, ExportImageFormat format);
ImageFileWrite write(const PixelBuffer& image, const std::filesystem::path& path, ExportImageFormat format);
ImageFileWrite writeEncoded(std::span<const std::uint8_t> bytes, const std::filesystem::path& path);

}  // namespace ExportImageFile
}  // namespace pictova
