/*
 * Creates pixel buffers through a factory that checks the size before the private constructor
 * allocates four zeroed bytes a pixel.
 */
#include "image/PixelBuffer.h"

namespace pictova {

PixelBuffer::PixelBuffer(int width, int height)
    : width_(width), height_(height), data_(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4) {}

std::optional<PixelBuffer> PixelBuffer::create(int width, int height) {
  if (width <= 0 || height <= 0) return std::nullopt;
  // Widened before multiplying: 65536 x 65536 would overflow an int.
  if (static_cast<std::size_t>(width) * static_cast<std::size_t>(height) > kMaxPixels) return std::nullopt;
  return PixelBuffer(width, height);
}

}  // namespace pictova
