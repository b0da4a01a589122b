#include "CaptureTestSupport.h"

#include <cmath>
#include <cstring>

#include "capture/x11/X11DisplayHandle.h"
#include "image/ImageDecoder.h"

namespace pictova::testing {
namespace {

// Capture uses Xlib from worker threads: its locking goes on before this program's first
// connection, as in the program's main().
[[maybe_unused]] const bool xlibThreads = x11::initThreads();

std::uint32_t bigEndian32(const std::uint8_t* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

}  // namespace

std::optional<PngFile> readPngFile(const std::filesystem::path& file) {
  std::vector<std::uint8_t> bytes;
  auto decoded = decodeImageFile(file, &bytes);
  if (!decoded) return std::nullopt;
  PngFile png{std::move(decoded.image->pixels), std::nullopt};
  // Chunks follow the 8-byte signature: length, type, data, CRC.
  std::size_t offset = 8;
  while (offset + 12 <= bytes.size()) {
    const std::uint32_t length = bigEndian32(&bytes[offset]);
    const char* type = reinterpret_cast<const char*>(&bytes[offset + 4]);
    if (std::memcmp(type, "pHYs", 4) == 0 && length == 9 && offset + 17 <= bytes.size()) {
      const std::uint32_t perMetre = bigEndian32(&bytes[offset + 8]);
      if (bytes[offset + 16] == 1) png.dpi = static_cast<int>(std::lround(perMetre * 0.0254));
    }
    if (std::memcmp(type, "IDAT", 4) == 0) break;
    offset += 12 + length;
  }
  return png;
}

}  // namespace pictova::testing
