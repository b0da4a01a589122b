/*
 * Cuts a rectangle given in points out of a bitmap by scaling its edges to pixels, clamping them
 * to the image, flipping them to top-first rows and copying row by row into a new buffer.
 */
#include "image/ImageCrop.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace pictova {

std::shared_ptr<const DecodedImage> cropImage(const DecodedImage& image, const ImageRect& pointRect) {
  const double s = image.scale;
  const long imageWidth = image.pixels.width();
  const long imageHeight = image.pixels.height();
  // Edges are rounded one by one, not the width: x 10.3 and width 5.4 at scale 2 give edges 21 and
  // 31, hence 10 pixels rather than 11.
  const long left = std::clamp(std::lround(pointRect.x * s), 0L, imageWidth);
  const long right = std::clamp(std::lround((pointRect.x + pointRect.width) * s), 0L, imageWidth);
  const long bottomUp = std::clamp(std::lround(pointRect.y * s), 0L, imageHeight);
  const long topUp = std::clamp(std::lround((pointRect.y + pointRect.height) * s), 0L, imageHeight);
  // Rows are stored top first; the rectangle's origin is at the bottom.
  const long top = imageHeight - topUp;
  const long bottom = imageHeight - bottomUp;
  if (right <= left || bottom <= top) return nullptr;

  auto buffer = PixelBuffer::create(static_cast<int>(right - left), static_cast<int>(bottom - top));
  if (!buffer) return nullptr;
  for (long y = top; y < bottom; ++y) {
    // Copies the crop's stride; the source's may be longer and would overrun the new row.
    std::memcpy(buffer->row(static_cast<int>(y - top)), image.pixels.pixel(static_cast<int>(left), static_cast<int>(y)),
                buffer->stride());
  }
  auto result = std::make_shared<DecodedImage>();
  result->pixels = std::move(*buffer);
  result->pointWidth = pointRect.width;
  result->pointHeight = pointRect.height;
  result->scale = result->pixels.width() / std::max(result->pointWidth, 1.0);
  return result;
}

}  // namespace pictova
