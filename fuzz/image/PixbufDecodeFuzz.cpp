// Every format gdk-pixbuf has a loader for (JPEG, GIF, SVG, BMP, TIFF, ICO, ...) through our
// decoder: an image within the limits, or a reason.

#include <cstdint>
#include <cstdlib>
#include <span>

#include "image/PixbufDecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto result = pictova::decodeWithPixbuf(std::span(data, size));
  if (result) {
    const auto& pixels = result.image->pixels;
    if (pixels.empty() || static_cast<std::size_t>(pixels.width()) * pixels.height() > pictova::PixelBuffer::kMaxPixels) {
      std::abort();
    }
  } else if (result.message.empty()) {
    std::abort();
  }
  return 0;
}
