// libpng through our decoder: any bytes give an image or a reason, within the pixel limit.

#include <cstdint>
#include <cstdlib>
#include <span>

#include "image/PngDecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto result = pictova::decodePNG(std::span(data, size));
  if (result) {
    const auto& pixels = result.image->pixels;
    if (pixels.empty() || pixels.byteSize() != static_cast<std::size_t>(pixels.width()) * pixels.height() * 4 ||
        !(result.image->scale > 0)) {
      std::abort();
    }
  } else if (result.message.empty()) {
    std::abort();
  }
  return 0;
}
