#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "image/PixelBuffer.h"

namespace pictova {

// PNG with Adam7 interlacing, for every exported or archived file. libpng's default compression
// and filters. Nothing when the image is empty or encoding fails.
std::optional<std::vector<std::uint8_t>> encodeInterlacedPNG(const PixelBuffer& image);

// Progressive JPEG at quality 90 (libjpeg-turbo). JPEG has no alpha: translucent pixels are
// flattened onto white, as image editors do when they export to JPEG.
std::optional<std::vector<std::uint8_t>> encodeJPEG(const PixelBuffer& image, int quality = 90);

}  // namespace pictova
