#include "text/CardsReadWhole.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <string>

#include "image/PixelBuffer.h"
#include "text/tesseract/GreyImage.h"
#include "text/tesseract/InkFitting.h"
#include "text/tesseract/ReadLine.h"

namespace pictova {

namespace {

struct Blank {
  int left = 0, right = 0;  // columns of paper [left, right)
  int width() const { return right - left; }
};

// The groups a card of this many digits is written in.
std::vector<int> cardGroups(std::size_t digits) {
  if (digits == 16) return {4, 4, 4, 4};
  if (digits == 15) return {4, 6, 5};
  return {};
}

// Whether the ink of the word (rows and columns of the box, dark text on light) falls into the
// card's groups.
bool inkShowsGroups(const GreyImage& rows, int left, int right, const std::vector<int>& groups) {
  const int threshold = inkThreshold({left, 0, right, rows.height}, rows.pixels.data(), rows.width, rows.height);
  if (threshold < 0) return false;
  // A box stretched over the lines above and below holds their ink too: only the rows of the
  // digits count, the run of inked rows across the box's middle (or, with paper there, the run
  // with the most ink).
  int top = 0, bottom = 0, most = 0;
  bool acrossMiddle = false;
  for (int y = 0; y < rows.height && !acrossMiddle;) {
    int from = y, ink = 0;
    for (; y < rows.height; ++y) {
      const int inRow = int(std::count_if(rows.row(y) + left, rows.row(y) + right, [&](std::uint8_t v) { return v <= threshold; }));
      if (inRow == 0) break;
      ink += inRow;
    }
    acrossMiddle = ink > 0 && from <= rows.height / 2 && y > rows.height / 2;
    if (ink > most || acrossMiddle) most = ink, top = from, bottom = y;
    if (y == from) ++y;
  }
  auto inked = [&](int x) {
    for (int y = top; y < bottom; ++y) {
      if (rows.row(y)[x] <= threshold) return true;
    }
    return false;
  };
  int first = left, last = right - 1;
  while (first < last && !inked(first)) ++first;
  while (last > first && !inked(last)) --last;
  std::vector<Blank> blanks;
  for (int x = first; x <= last; ++x) {
    if (inked(x)) continue;
    if (!blanks.empty() && blanks.back().right == x) ++blanks.back().right;
    else blanks.push_back({x, x + 1});
  }
  const std::size_t gaps = groups.size() - 1;
  if (blanks.size() < gaps) return false;
  std::vector<Blank> widest = blanks;
  std::sort(widest.begin(), widest.end(), [](const Blank& a, const Blank& b) { return a.width() > b.width(); });
  // The group gaps stand out: each at least two columns and twice as wide as any gap between digits.
  const int narrowestGroupGap = widest[gaps - 1].width();
  const int widestDigitGap = widest.size() > gaps ? widest[gaps].width() : 0;
  if (narrowestGroupGap < 2 || narrowestGroupGap < 2 * std::max(1, widestDigitGap)) return false;
  widest.resize(gaps);
  std::sort(widest.begin(), widest.end(), [](const Blank& a, const Blank& b) { return a.left < b.left; });
  // Digits are drawn one width in nearly every font: each group's share of the ink is its share of
  // the digits, within half a digit.
  std::vector<int> widths;
  int from = first;
  for (const auto& blank : widest) {
    widths.push_back(blank.left - from);
    from = blank.right;
  }
  widths.push_back(last + 1 - from);
  double total = 0;
  for (int w : widths) total += w;
  int digits = 0;
  for (int g : groups) digits += g;
  for (std::size_t i = 0; i < groups.size(); ++i) {
    if (std::abs(widths[i] / total - double(groups[i]) / digits) > 0.5 / digits) return false;
  }
  return true;
}

}  // namespace

std::vector<TextRect> cardsReadWhole(const std::vector<TextObservation>& observations, const PixelBuffer& bitmap) {
  std::vector<TextRect> covers;
  const int width = bitmap.width(), height = bitmap.height();
  for (const auto& observation : observations) {
    const TextCandidate* candidate = observation.topCandidate();
    if (!candidate) continue;
    const std::string& text = candidate->string();
    // Each run of digits that is a whole word (spaces or the line's ends around it).
    for (std::size_t start = 0; start < text.size();) {
      if (!std::isdigit(static_cast<unsigned char>(text[start]))) {
        ++start;
        continue;
      }
      std::size_t end = start;
      while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end]))) ++end;
      const bool whole = (start == 0 || text[start - 1] == ' ') && (end == text.size() || text[end] == ' ');
      const std::vector<int> groups = whole ? cardGroups(end - start) : std::vector<int>{};
      const auto box = groups.empty() ? std::nullopt : candidate->boundingBox(start, end);
      start = end;
      if (!box) continue;
      const TextRect pixels = box->scaledBy(width, height);
      const int left = std::max(0, int(std::floor(pixels.x))), right = std::min(width, int(std::ceil(pixels.maxX())));
      const int top = height - int(std::ceil(pixels.maxY())), bottom = height - int(std::floor(pixels.y));
      const GreyImage rows = GreyImage::ofRowsDarkOnLight(bitmap, top, bottom);
      if (rows.height <= 0 || right - left < 16) continue;
      if (inkShowsGroups(rows, left, right, groups)) covers.push_back(pixels);
    }
  }
  return covers;
}

}  // namespace pictova
