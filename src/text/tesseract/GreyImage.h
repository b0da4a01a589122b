#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace pictova {

class PixelBuffer;

// A grey, top-down, one-byte-a-pixel picture: what the recogniser reads. Dark text on light is
// what it reads best.
struct GreyImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;

  std::uint8_t* row(int y) { return pixels.data() + static_cast<std::size_t>(y) * width; }
  const std::uint8_t* row(int y) const { return pixels.data() + static_cast<std::size_t>(y) * width; }

  // The bitmap's luminance, transparency laid over white; at half size (each pixel the mean of a
  // 2x2 block) when halve is set.
  static GreyImage of(const PixelBuffer& bitmap, bool halve);
  // Rows [top, bottom) of the bitmap at full size, as above.
  static GreyImage ofRows(const PixelBuffer& bitmap, int top, int bottom);
  // The same as dark text on light, as ink is told: inverted when most of the rows are dark (the
  // paper is what most of a line's pixels are, however much ink one word holds).
  static GreyImage ofRowsDarkOnLight(const PixelBuffer& bitmap, int top, int bottom);

  // Resampled by factor with a Catmull-Rom (cubic) filter.
  GreyImage resampled(double factor) const;

  // Row indices where the image is cut into bands to be read in parallel: the first is 0, the
  // last the height. Cuts fall near even splits, in blank gaps between lines of text.
  std::vector<int> bandCuts(int bands) const;

  // Whether rows [top, bottom) are mostly dark (light text on dark).
  bool hasDarkBackground(int top, int bottom) const;
};

}  // namespace pictova
