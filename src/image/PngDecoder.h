#pragma once

#include <cstdint>
#include <span>

#include "image/ImageDecoder.h"

namespace pictova {

bool hasPNGSignature(std::span<const std::uint8_t> bytes);

// Decodes a PNG with libpng into straight RGBA. Any bit depth, palette, grey or interlaced image
// is accepted; 16-bit samples are reduced to 8 bits. The pHYs chunk (in pixels per metre) sets
// the density.
DecodeResult decodePNG(std::span<const std::uint8_t> bytes);

}  // namespace pictova
