/*
 * Tries each placement of the inner image row by row from the top left and returns the first whose
 * compared pixels agree.
 */
#include "support/PixelSearch.h"

namespace pictova::testing {

std::optional<std::pair<int, int>> findPart(const PixelBuffer& outer, const PixelBuffer& inner, int left, int top,
                                            int right, int bottom) {
  auto matchesAt = [&](int x0, int y0) {
    for (int y = top; y < bottom; ++y)
      for (int x = left; x < right; ++x) {
        const std::uint8_t* a = outer.pixel(x0 + x, y0 + y);
        const std::uint8_t* b = inner.pixel(x, y);
        // Only the first three bytes of a pixel count.
        if (a[0] != b[0] || a[1] != b[1] || a[2] != b[2]) return false;
      }
    return true;
  };
  // All of inner must fit, not just the compared part; equal sizes leave only (0, 0).
  for (int y0 = 0; y0 + inner.height() <= outer.height(); ++y0)
    for (int x0 = 0; x0 + inner.width() <= outer.width(); ++x0)
      if (matchesAt(x0, y0)) return std::make_pair(x0, y0);
  return std::nullopt;
}

// With width 100 and marginX 2, columns 2 to 97 are compared; margins leaving no pixels match at
// (0, 0) if inner fits.
std::optional<std::pair<int, int>> findInside(const PixelBuffer& outer, const PixelBuffer& inner, int marginX, int marginY) {
  return findPart(outer, inner, marginX, marginY, inner.width() - marginX, inner.height() - marginY);
}

}  // namespace pictova::testing
