#pragma once

#include <cstdint>
#include <span>

#include "image/ImageDecoder.h"

namespace pictova {

// Decodes any format gdk-pixbuf has a loader for (JPEG, GIF, TIFF, WebP, BMP, SVG, ...) into
// straight RGBA at one pixel per point. Photos are turned upright by their EXIF orientation;
// animations give their first frame on the full canvas. Raster images larger than
// PixelBuffer::kMaxPixels are refused from their header, before the loader allocates them;
// vector images are drawn no larger than 16 megapixels (16384 on a side), keeping their shape.
DecodeResult decodeWithPixbuf(std::span<const std::uint8_t> bytes);

}  // namespace pictova
