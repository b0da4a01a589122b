/*
 * Finds the ink level of a grey picture, counts the separate dark runs each row crosses, and takes
 * bands of consecutive busy rows as lines of text. The answer is the median band height, so a few
 * odd bands hardly move it.
 */
#include "text/tesseract/TextLineHeight.h"

#include <algorithm>
#include <cstddef>
#include <vector>

namespace pictova {

int typicalTextLineHeight(const std::uint8_t* image, int width, int height) {
  if (!image || width <= 0 || height <= 0) return 0;
  const std::uint8_t paper = *std::max_element(image, image + std::size_t(width) * height);
  // Ink is measured from the lightest pixel: with paper at 250, values up to 186 count as ink.
  const int threshold = int(paper) - 64;
  if (threshold <= 0) return 0;
  // How many runs of ink each row crosses.
  std::vector<int> crossings(std::size_t(height), 0);
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* row = image + std::size_t(y) * width;
    bool inInk = false;
    for (int x = 0; x < width; ++x) {
      const bool ink = row[x] <= threshold;
      if (ink && !inInk) ++crossings[std::size_t(y)];
      inInk = ink;
    }
  }
  // The rows between lines: the fewest crossings a tenth of the rows have.
  std::vector<int> sorted = crossings;
  const auto tenth = sorted.begin() + std::ptrdiff_t(sorted.size() / 10);
  std::nth_element(sorted.begin(), tenth, sorted.end());
  // If the quiet rows cross 2 grid lines, a text row needs at least 6 runs.
  const int textRow = *tenth + 4;
  std::vector<int> heights;
  for (int y = 0; y < height;) {
    if (crossings[std::size_t(y)] < textRow) {
      ++y;
      continue;
    }
    const int start = y;
    while (y < height && crossings[std::size_t(y)] >= textRow) ++y;
    if (y - start >= 3) heights.push_back(y - start);
  }
  if (heights.empty()) return 0;
  // With an even count this is the upper middle: 10, 12, 14, 20 gives 14.
  const auto middle = heights.begin() + std::ptrdiff_t(heights.size() / 2);
  std::nth_element(heights.begin(), middle, heights.end());
  return *middle;
}

}  // namespace pictova
