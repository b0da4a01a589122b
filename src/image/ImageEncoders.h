#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "image/ImageDecoder.h"
#include "image/PixelBuffer.h"

namespace pictova {

// Both encoders give nothing when the image is empty, when encoding fails, or when the encoded
// data would grow past `maxBytes`: by default the largest file we open again.

// PNG with Adam7 interlacing, for every exported or archived file: each row filtered with the
// filter that suits it best, compressed with libdeflate at its middle level; RGB when every pixel
// is opaque, else RGBA.
std::optional<std::vector<std::uint8_t>> encodeInterlacedPNG(const PixelBuffer& image,
                                                             std::size_t maxBytes = kMaxImageFileBytes);

// Progressive JPEG at quality 90 (libjpeg-turbo). JPEG has no alpha: translucent pixels are
// flattened onto white, as image editors do when they export to JPEG. At most
// JPEG_MAX_DIMENSION (65500) pixels on a side.
std::optional<std::vector<std::uint8_t>> encodeJPEG(const PixelBuffer& image, int quality = 90,
                                                    std::size_t maxBytes = kMaxImageFileBytes);

}  // namespace pictova
