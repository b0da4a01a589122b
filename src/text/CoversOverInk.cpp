#include "text/CoversOverInk.h"

#include <algorithm>
#include <cmath>
#include <regex>
#include <string>

#include "image/PixelBuffer.h"
#include "text/tesseract/GreyImage.h"
#include "text/tesseract/InkFitting.h"
#include "text/tesseract/LineSpacing.h"
#include "text/tesseract/ReadLine.h"

namespace pictova {

namespace {

// A top-down pixel box of a rectangle in bitmap pixels with its origin at the bottom-left.
PixelBox pixelBoxOf(const TextRect& rect, int bitmapHeight) {
  return {int(std::floor(rect.x)), bitmapHeight - int(std::ceil(rect.maxY())), int(std::ceil(rect.maxX())),
          bitmapHeight - int(std::floor(rect.y))};
}

// The observations as lines of words (split at the spaces of their text) in bitmap pixels.
std::vector<ReadLine> linesOf(const std::vector<TextObservation>& observations, int width, int height) {
  std::vector<ReadLine> lines;
  for (const auto& observation : observations) {
    ReadLine line;
    if (const TextCandidate* candidate = observation.topCandidate()) {
      const std::string& text = candidate->string();
      std::size_t previousEnd = 0;
      for (const auto& character : candidate->characters()) {
        if (character.begin < previousEnd || character.end > text.size() || character.end <= character.begin) continue;
        const bool spaceBefore = text.find(' ', previousEnd) < character.begin;
        if (line.words.empty() || spaceBefore) line.words.emplace_back();
        line.words.back().symbols.push_back(
            {text.substr(character.begin, character.end - character.begin), pixelBoxOf(character.box.scaledBy(width, height), height)});
        previousEnd = character.end;
      }
      for (auto& word : line.words) word.fitBoxToSymbols();
    }
    lines.push_back(std::move(line));
  }
  return lines;
}

int overlapArea(const PixelBox& a, const PixelBox& b) {
  const int w = std::min(a.right, b.right) - std::max(a.left, b.left);
  const int h = std::min(a.bottom, b.bottom) - std::max(a.top, b.top);
  return w > 0 && h > 0 ? w * h : 0;
}

// The characters of the line whose centres lie in the box.
std::string textWithin(const ReadLine& line, const PixelBox& box) {
  std::string text;
  for (const auto& word : line.words) {
    for (const auto& symbol : word.symbols) {
      if (box.holdsCentreOf(symbol.box)) text += symbol.text;
    }
  }
  return text;
}

// Whether the columns [left, right) of the first height rows (dark text on light) hold more than
// one line of text: a blank row with ink above and below it.
bool holdsLines(const GreyImage& rows, int left, int right, int height) {
  int lightest = 0, darkest = 255;
  for (int y = 0; y < height; ++y) {
    for (int x = left; x < right; ++x) {
      lightest = std::max<int>(lightest, rows.row(y)[x]);
      darkest = std::min<int>(darkest, rows.row(y)[x]);
    }
  }
  const int threshold = lightest - (lightest - darkest) / 4;
  bool inkAbove = false, blankAfterInk = false;
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* row = rows.row(y);
    const bool inked = std::any_of(row + left, row + right, [&](std::uint8_t value) { return value <= threshold; });
    if (inked && blankAfterInk) return true;
    if (inked) inkAbove = true;
    else if (inkAbove) blankAfterInk = true;
  }
  return false;
}

// The median blank between the words of the line, or 0 with fewer than three spaces to tell.
double typicalSpace(const ReadLine& line) {
  std::vector<int> gaps;
  for (std::size_t i = 1; i < line.words.size(); ++i) {
    const int gap = line.words[i].box.left - line.words[i - 1].box.right;
    if (gap > 0) gaps.push_back(gap);
  }
  if (gaps.size() < 3) return 0;
  std::nth_element(gaps.begin(), gaps.begin() + std::ptrdiff_t(gaps.size() / 2), gaps.end());
  return gaps[gaps.size() / 2];
}

// The blank between two words of the line that a quarter of its spaces are narrower than, in
// columns of paper across the rows (dark text on light, ink at or below threshold); 0 with fewer
// than three spaces to measure.
int narrowSpace(const ReadLine& line, const GreyImage& rows, int threshold) {
  if (threshold < 0) return 0;
  auto inked = [&](int x) {
    for (int y = 0; y < rows.height; ++y) {
      if (rows.row(y)[x] <= threshold) return true;
    }
    return false;
  };
  std::vector<int> spaces;
  for (std::size_t i = 1; i < line.words.size(); ++i) {
    // The widest run of paper between the two boxes (or a little inside them: boxes are rough).
    const int from = std::max(0, line.words[i - 1].box.right - 2), to = std::min(rows.width, line.words[i].box.left + 2);
    int widest = 0, run = 0;
    for (int x = from; x < to; ++x) {
      run = inked(x) ? 0 : run + 1;
      widest = std::max(widest, run);
    }
    if (widest > 0) spaces.push_back(widest);
  }
  if (spaces.size() < 3) return 0;
  std::nth_element(spaces.begin(), spaces.begin() + std::ptrdiff_t(spaces.size() / 4), spaces.end());
  return spaces[spaces.size() / 4];
}

bool isClockTime(const std::string& text) {
  static const std::regex time("[0-9]{1,8}(:[0-9]{2}){1,3}([.,][0-9]{1,6})?");
  return std::regex_match(text, time);
}

// Covers lower than this many pixels are no line of text the growth could follow.
constexpr int kLowestCover = 6;
// No glyph is wider than this share of its line's height; a wider run of ink over the line's
// whole height is a bar, a highlighted row or the edge of a bubble.
constexpr double kWidestRun = 1.5;
// The rows below a cover's box looked at as well, as a share (one in this many) of its height.
constexpr int kShareBelow = 3;
// A gap inside a string is narrower than this share of a space of its line.
constexpr double kShareOfSpace = 0.6;

}  // namespace

void growCoversOverInk(std::vector<TextRect>& covers, const std::vector<TextObservation>& observations,
                       const PixelBuffer& bitmap) {
  if (covers.empty() || bitmap.empty()) return;
  const int width = bitmap.width(), height = bitmap.height();
  const std::vector<ReadLine> lines = linesOf(observations, width, height);
  const std::vector<LineSpacing> spacings = lineSpacings(lines);
  // The height of the page's words, most of them: a cover twice as high lies over two lines (or
  // a heading, which holds no strings).
  std::vector<int> heights;
  for (const auto& line : lines) {
    for (const auto& word : line.words) heights.push_back(word.box.height());
  }
  std::nth_element(heights.begin(), heights.begin() + std::ptrdiff_t(heights.size() / 2), heights.end());
  const int typicalHeight = heights.empty() ? 0 : heights[heights.size() / 2];
  for (auto& cover : covers) {
    const PixelBox box = pixelBoxOf(cover, height);
    if (box.width() <= 0 || box.height() < kLowestCover || (typicalHeight > 0 && box.height() > 2 * typicalHeight)) continue;
    // The line the cover lies on most.
    std::size_t best = lines.size();
    int bestArea = 0;
    for (std::size_t l = 0; l < lines.size(); ++l) {
      int area = 0;
      for (const auto& word : lines[l].words) area += overlapArea(word.box, box);
      if (area > bestArea) {
        bestArea = area;
        best = l;
      }
    }
    // The IP rule covers clock times as they are written, and a time's word holds its date.
    if (best < lines.size() && isClockTime(textWithin(lines[best], box))) continue;
    const LineSpacing spacing = best < lines.size() ? spacings[best] : LineSpacing{};
    // The rows a little below the box as well: an underscore between two words of a string lies
    // below the letters ("WEI_SMITH"), and so do the descenders of what continues it.
    const int below = box.height() / kShareBelow;
    const GreyImage rows = GreyImage::ofRowsDarkOnLight(bitmap, box.top, box.bottom + below);
    if (rows.height <= 0) continue;
    PixelBox local{std::max(0, box.left), 0, std::min(width, box.right), rows.height};
    if (local.width() <= 0 || holdsLines(rows, local.left, local.right, std::min(rows.height, box.height()))) continue;
    double letterGap = spacing.widestGapInsideWord(box.height());
    double colonGap = spacing.widestGapAfterColon(box.height());
    if (best < lines.size()) {
      // The spaces the line was read with tell its letter gaps as well, where the character
      // boxes were placed too roughly to tell a monospaced font ...
      if (const double space = typicalSpace(lines[best]); space > 0) {
        letterGap = std::max(letterGap, space * kShareOfSpace);
        colonGap = std::max(colonGap, space * kShareOfSpace);
      }
      // ... and no gap as wide as the narrower of its spaces is crossed (small proportional
      // text, whose spaces are barely wider than the gaps around a full stop).
      if (const int narrow = narrowSpace(lines[best], rows, inkThreshold(local, rows.pixels.data(), rows.width, rows.height));
          narrow > 0) {
        letterGap = std::min(letterGap, narrow - 1.0);
        colonGap = std::min(colonGap, narrow - 1.0);
      }
    }
    PixelBox grown = grownOverInk(local, letterGap, colonGap, rows.pixels.data(), rows.width, rows.height,
                                  GrowthStops{int(box.height() * kWidestRun), true});
    // Not past a quote or an angle bracket of the line.
    if (best < lines.size()) {
      for (const auto& word : lines[best].words) {
        for (const auto& symbol : word.symbols) {
          if (!isSeparator(symbol.text)) continue;
          if (symbol.box.right <= box.left) grown.left = std::max(grown.left, symbol.box.right);
          if (symbol.box.left >= box.right) grown.right = std::min(grown.right, symbol.box.left);
        }
      }
    }
    const double right = grown.right > box.right ? grown.right : cover.maxX();
    if (grown.left < box.left) cover.x = grown.left;
    cover.width = right - cover.x;
  }
}

}  // namespace pictova
