#pragma once

#include <memory>

#include "image/EditorInputSnapshot.h"
#include "image/ImageDecoder.h"

namespace pictova {

// The part of `image` inside `pointRect` (points, origin at the bottom-left) as a new image of
// the rectangle's point size at the same scale. The pixel rectangle is the point rectangle times
// the scale, rounded to whole pixels; where it reaches past the image, the new image is
// transparent. Nothing when no part of the image is inside it.
std::shared_ptr<const DecodedImage> cropImage(const DecodedImage& image, const ImageRect& pointRect);

}  // namespace pictova
