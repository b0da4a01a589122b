#pragma once

#include <optional>
#include <utility>

#include "image/PixelBuffer.h"

namespace pictova::testing {

// Where the part of `inner` from (left, top) to (right, bottom) shows in `outer`, pixel for
// pixel; the place given is that of inner's top-left corner.
std::optional<std::pair<int, int>> findPart(const PixelBuffer& outer, const PixelBuffer& inner, int left, int top,
                                            int right, int bottom);

// Where `inner` appears unchanged inside `outer`, compared without `marginX` columns and
// `marginY` rows at its edges; none when it does not.
std::optional<std::pair<int, int>> findInside(const PixelBuffer& outer, const PixelBuffer& inner, int marginX, int marginY);

}  // namespace pictova::testing
