#include "image/ImageCrop.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace pictova {

std::shared_ptr<const DecodedImage> cropImage(const DecodedImage& image, const ImageRect& pointRect) {
  const double s = image.scale;
  const long imageWidth = image.pixels.width();
  const long imageHeight = image.pixels.height();
  const long width = std::lround(pointRect.width * s);
  const long height = std::lround(pointRect.height * s);
  if (width <= 0 || height <= 0) return nullptr;
  // Rows are stored top first; the rectangle's origin is at the bottom. The rectangle may reach
  // past the image (a balance crop keeps 10 points of frame on a side that had fewer).
  const long rectLeft = std::lround(pointRect.x * s);
  const long rectTop = imageHeight - std::lround((pointRect.y + pointRect.height) * s);
  const long left = std::clamp(rectLeft, 0L, imageWidth), right = std::clamp(rectLeft + width, 0L, imageWidth);
  const long top = std::clamp(rectTop, 0L, imageHeight), bottom = std::clamp(rectTop + height, 0L, imageHeight);
  if (right <= left || bottom <= top) return nullptr;

  // The new image has the rectangle's size, so that its pixels and its point size agree; what lies
  // outside the original stays transparent.
  auto buffer = PixelBuffer::create(static_cast<int>(width), static_cast<int>(height));
  if (!buffer) return nullptr;
  for (long y = top; y < bottom; ++y) {
    std::memcpy(buffer->pixel(static_cast<int>(left - rectLeft), static_cast<int>(y - rectTop)),
                image.pixels.pixel(static_cast<int>(left), static_cast<int>(y)), std::size_t(right - left) * 4);
  }
  auto result = std::make_shared<DecodedImage>();
  result->pixels = std::move(*buffer);
  result->pointWidth = pointRect.width;
  result->pointHeight = pointRect.height;
  result->scale = result->pixels.width() / std::max(result->pointWidth, 1.0);
  return result;
}

}  // namespace pictova
