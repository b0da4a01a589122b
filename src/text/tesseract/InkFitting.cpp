#include "text/tesseract/InkFitting.h"

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdlib>
#include <optional>
#include <utility>
#include <vector>

namespace pictova {

namespace {

// A symbol of one letter or digit.
bool isAlphanumeric(const ReadSymbol& symbol) {
  return symbol.text.size() == 1 && std::isalnum(static_cast<unsigned char>(symbol.text[0]));
}

// A piece of ink (eight neighbours joined): its extent and its darkest pixel.
struct InkPiece {
  int left, top, right, bottom, darkest;
};

// The pieces of ink in an area of the image: its pixels at or below inkLevel.
std::vector<InkPiece> inkPieces(const std::uint8_t* image, int width, PixelBox area, int inkLevel) {
  const int boxWidth = area.width();
  std::vector<InkPiece> pieces;
  std::vector<int> label(std::size_t(boxWidth) * area.height(), -1);
  std::vector<std::pair<int, int>> stack;
  auto inked = [&](int x, int y) { return image[std::size_t(y) * width + x] <= inkLevel; };
  auto labelAt = [&](int x, int y) -> int& { return label[std::size_t(y - area.top) * boxWidth + (x - area.left)]; };
  for (int y = area.top; y < area.bottom; ++y) {
    for (int x = area.left; x < area.right; ++x) {
      if (!inked(x, y) || labelAt(x, y) >= 0) continue;
      InkPiece piece{x, y, x + 1, y + 1, 255};
      const int id = int(pieces.size());
      stack.push_back({x, y});
      labelAt(x, y) = id;
      while (!stack.empty()) {
        auto [px, py] = stack.back();
        stack.pop_back();
        piece.left = std::min(piece.left, px);
        piece.right = std::max(piece.right, px + 1);
        piece.top = std::min(piece.top, py);
        piece.bottom = std::max(piece.bottom, py + 1);
        piece.darkest = std::min<int>(piece.darkest, image[std::size_t(py) * width + px]);
        for (int dy = -1; dy <= 1; ++dy) {
          for (int dx = -1; dx <= 1; ++dx) {
            const int nx = px + dx, ny = py + dy;
            if (nx < area.left || nx >= area.right || ny < area.top || ny >= area.bottom || !inked(nx, ny)) continue;
            int& l = labelAt(nx, ny);
            if (l >= 0) continue;
            l = id;
            stack.push_back({nx, ny});
          }
        }
      }
      pieces.push_back(piece);
    }
  }
  return pieces;
}

// What a narrow run of ink between two characters is: a full stop (ink only low on the line), a
// colon (a low dot and one above it), or neither (0).
char stopOf(std::pair<int, int> run, const std::uint8_t* image, int width, int top, int bottom, int threshold) {
  int height = bottom - top;
  if ((run.second - run.first) * 3 > height) return 0;
  std::vector<bool> inked(height, false);
  for (int y = top; y < bottom; ++y) {
    const std::uint8_t* row = image + std::size_t(y) * width;
    for (int x = run.first; x < run.second && !inked[y - top]; ++x) inked[y - top] = row[x] <= threshold;
  }
  // Groups of inked rows, top down.
  std::vector<std::pair<int, int>> groups;
  for (int y = 0; y < height; ++y) {
    if (!inked[y]) continue;
    if (!groups.empty() && groups.back().second == y) ++groups.back().second;
    else groups.push_back({y, y + 1});
  }
  auto low = [&](std::pair<int, int> group) { return group.first * 5 >= height * 3; };
  auto dotSized = [&](std::pair<int, int> group) { return (group.second - group.first) * 3 <= height; };
  if (groups.size() == 1 && low(groups[0]) && dotSized(groups[0])) return '.';
  if (groups.size() == 2 && low(groups[1]) && dotSized(groups[0]) && dotSized(groups[1]) && groups[0].first * 5 >= height) {
    return ':';
  }
  return 0;
}

// Small light-on-dark text loses faint full stops and colons ("164.113.39241"). When the word's
// ink has one run more than the recogniser read characters, and that run, between two letters or
// digits, is shaped like a full stop or a colon, the stop is put back. Returns where (0: nowhere).
std::size_t insertLostStop(ReadWord& word, const std::vector<std::pair<int, int>>& runs, const std::uint8_t* image, int width,
                    int top, int bottom, int threshold) {
  auto& symbols = word.symbols;
  std::size_t found = 0;
  char stop = 0;
  for (std::size_t k = 1; k + 1 < runs.size(); ++k) {
    if (char c = stopOf(runs[k], image, width, top, bottom, threshold)) {
      if (stop) return 0;  // more than one: no telling which was lost
      stop = c;
      found = k;
    }
  }
  if (!stop) return 0;
  // symbols[found - 1] and symbols[found] are the characters on either side of the lost stop.
  if (!isAlphanumeric(symbols[found - 1]) || !isAlphanumeric(symbols[found])) return 0;
  PixelBox box{runs[found].first, top, runs[found].second, bottom};
  symbols.insert(symbols.begin() + std::ptrdiff_t(found), ReadSymbol{std::string(1, stop), box});
  return found;
}

}  // namespace

// The recogniser places the characters of a word only roughly (the last ones of a word that ends
// in punctuation are often squeezed together several pixels short of their glyphs). When the
// word's ink falls apart into exactly one run of columns per character, those runs are the
// characters' true extents. image is the grey picture the recogniser read, dark text on light.
void fitSymbolsToInk(ReadWord& word, const std::uint8_t* image, int width, int height) {
  const PixelBox& box = word.box;
  int left = std::max(0, box.left), right = std::min(width, box.right);
  int top = std::max(0, box.top), bottom = std::min(height, box.bottom);
  if (word.symbols.size() < 2 || right - left < 2 || bottom <= top) return;
  std::vector<int> darkest(right - left, 255);
  int lightest = 0;
  for (int y = top; y < bottom; ++y) {
    const std::uint8_t* row = image + std::size_t(y) * width;
    for (int x = left; x < right; ++x) {
      darkest[x - left] = std::min<int>(darkest[x - left], row[x]);
      lightest = std::max<int>(lightest, row[x]);
    }
  }
  int ink = *std::min_element(darkest.begin(), darkest.end());
  if (lightest - ink < 48) return;
  // A column belongs to a glyph when its darkest pixel has at least 40% of the word's contrast.
  int threshold = lightest - (lightest - ink) * 2 / 5;
  auto isStop = [](const ReadSymbol& symbol) { return symbol.text == "." || symbol.text == ","; };
  // A word that ends in a full stop: the recogniser may put the stop inside the box of the letter
  // before it, and the stop's own ink past the word's box ("FATIMA." in a small monospaced font,
  // the ink four pixels on). A run of ink within a letter height past the box, shaped like a stop
  // and with paper after it, is taken in.
  if (isStop(word.symbols.back())) {
    auto columnDarkest = [&](int x) {
      int value = 255;
      for (int y = top; y < bottom; ++y) value = std::min<int>(value, image[std::size_t(y) * width + x]);
      return value;
    };
    const int limit = std::min(width, right + (bottom - top));
    int start = right;
    while (start < limit && columnDarkest(start) > threshold) ++start;
    int end = start;
    while (end < limit && columnDarkest(end) <= threshold) ++end;
    if (start > right && start < end && end < limit &&
        stopOf({start, end}, image, width, top, bottom, threshold) == '.') {
      for (int x = right; x < end; ++x) darkest.push_back(columnDarkest(x));
      right = end;
    }
  }
  std::vector<std::pair<int, int>> runs;
  for (int x = 0; x < right - left; ++x) {
    if (darkest[x] > threshold) continue;
    if (!runs.empty() && runs.back().second == left + x) {
      ++runs.back().second;
    } else {
      runs.push_back({left + x, left + x + 1});
    }
  }
  auto& symbols = word.symbols;
  // Runs and characters pair up only when each run lies on (or next to) the recogniser's own box
  // of its character: two glyphs that touch make one run, and with a character lost as well the
  // counts agree by chance.
  auto pairsUp = [&] {
    int slack = std::max(2, (bottom - top) / 4);
    for (std::size_t i = 0; i < runs.size(); ++i) {
      const PixelBox& b = symbols[i].box;
      if (runs[i].first >= b.right + slack || runs[i].second <= b.left - slack) return false;
    }
    return true;
  };
  if (runs.size() == symbols.size() + 1) {
    if (std::size_t at = insertLostStop(word, runs, image, width, top, bottom, threshold); at && !pairsUp()) {
      symbols.erase(symbols.begin() + std::ptrdiff_t(at));
    }
  }
  std::size_t count = symbols.size();
  if (runs.size() != count || !pairsUp()) {
    // A word that ends in a full stop or a comma: the stop takes the last narrow run of ink and
    // the characters before it reach up to the run before.
    const auto& stop = isStop;
    int height = bottom - top;
    if (count >= 2 && runs.size() >= 2 && stop(symbols.back()) && (runs.back().second - runs.back().first) * 3 <= height) {
      symbols.back().box.left = runs.back().first;
      symbols.back().box.right = runs.back().second;
      PixelBox& before = symbols[count - 2].box;
      before.right = std::max(before.right, runs[runs.size() - 2].second);
    }
    // Whatever else, the word's characters reach from its first ink to its last.
    symbols.front().box.left = std::min(symbols.front().box.left, runs.front().first);
    if (!stop(symbols.back())) symbols.back().box.right = std::max(symbols.back().box.right, runs.back().second);
    word.box.right = std::max(word.box.right, symbols.back().box.right);
    return;
  }
  for (std::size_t i = 0; i < runs.size(); ++i) {
    symbols[i].box.left = runs[i].first;
    symbols[i].box.right = runs[i].second;
  }
  word.box.right = std::max(word.box.right, symbols.back().box.right);
}

void restoreStopsInNumber(ReadWord& word, const std::uint8_t* image, int width, int height) {
  auto& symbols = word.symbols;
  auto isDigit = [](const ReadSymbol& symbol) {
    return symbol.text.size() == 1 && std::isdigit(static_cast<unsigned char>(symbol.text[0]));
  };
  const auto digits = std::count_if(symbols.begin(), symbols.end(), isDigit);
  if (digits < 4 || std::any_of(symbols.begin(), symbols.end(), [&](const ReadSymbol& s) { return !isDigit(s) && s.text != "."; })) {
    return;
  }
  const int left = std::max(0, word.box.left), right = std::min(width, word.box.right);
  const int top = std::max(0, word.box.top), bottom = std::min(height, word.box.bottom);
  const int boxHeight = bottom - top, boxWidth = right - left;
  if (boxHeight < 6 || boxWidth < 4) return;
  const int threshold = inkThreshold({left, top, right, bottom}, image, width, height);
  if (threshold < 0) return;
  // The pieces are followed a little below the digits: a comma's tail goes on there.
  const int below = std::min(height, bottom + boxHeight / 3);
  int lightest = 0, darkestInk = 255;
  for (int y = top; y < bottom; ++y) {
    for (int x = left; x < right; ++x) {
      lightest = std::max<int>(lightest, image[std::size_t(y) * width + x]);
      darkestInk = std::min<int>(darkestInk, image[std::size_t(y) * width + x]);
    }
  }
  const int solid = (lightest + darkestInk) / 2;  // a dot's core is at least half as dark as the text
  // The pieces of ink of the box, followed a little below it.
  auto piecesAt = [&](int inkLevel) { return inkPieces(image, width, {left, top, right, below}, inkLevel); };
  // Dots: small pieces low on the line, resting on its baseline.
  auto dotShaped = [&](const InkPiece& piece) {
    const bool small = (piece.right - piece.left) * 3 <= boxHeight && (piece.bottom - piece.top) * 3 <= boxHeight;
    const bool low = (piece.top - top) * 5 >= boxHeight * 3 && (bottom - piece.bottom) * 5 <= boxHeight && piece.bottom <= bottom;
    return small && low && piece.darkest <= solid;
  };
  std::vector<int> dotCentres;
  for (const auto& piece : piecesAt(threshold)) {
    if (dotShaped(piece)) dotCentres.push_back(piece.left + piece.right);  // twice the centre
  }
  // In a narrow face the faint edges of the digits beside a stop touch it ("15921524.73"). At half
  // the text's darkness it stands apart: resting on the baseline, with a core as dark as the
  // digits' strokes and only paper above it. A digit that falls apart there (a light "3" of 12 px)
  // leaves fainter pieces above the baseline, or with the rest of the digit above them.
  const int darkCore = (darkestInk + solid) / 2;
  const auto paperAbove = [&](const InkPiece& piece) {
    for (int y = top; y < piece.top; ++y) {
      for (int x = piece.left; x < piece.right; ++x) {
        if (image[std::size_t(y) * width + x] <= solid) return false;
      }
    }
    return true;
  };
  for (const auto& piece : piecesAt(solid)) {
    if (!dotShaped(piece) || piece.bottom + 1 < bottom || piece.darkest > darkCore || !paperAbove(piece)) continue;
    const int centre = piece.left + piece.right;
    const bool known = std::any_of(dotCentres.begin(), dotCentres.end(), [&](int c) { return std::abs(c - centre) <= 4; });
    if (!known) dotCentres.push_back(centre);
  }
  // Each between two digits with no stop read there goes in, from the right so that the places
  // found stay where they are.
  std::sort(dotCentres.rbegin(), dotCentres.rend());
  for (int centre : dotCentres) {
    for (std::size_t i = 0; i + 1 < symbols.size(); ++i) {
      const PixelBox& a = symbols[i].box;
      const PixelBox& b = symbols[i + 1].box;
      if (a.left + a.right >= centre || b.left + b.right <= centre) continue;
      if (isDigit(symbols[i]) && isDigit(symbols[i + 1])) {
        const PixelBox box{centre / 2, top, centre / 2 + 1, bottom};
        symbols.insert(symbols.begin() + std::ptrdiff_t(i) + 1, ReadSymbol{".", box});
      }
      break;
    }
  }
}

void growLowWordsOverInk(std::vector<ReadLine>& lines, const std::uint8_t* image, int width, int height) {
  // The box of a word's letters and digits (its punctuation may stand higher or lower); nothing
  // for a word with fewer than two.
  auto lettersBox = [&](const ReadWord& word) -> std::optional<PixelBox> {
    std::optional<PixelBox> box;
    int count = 0;
    for (const auto& symbol : word.symbols) {
      if (!isAlphanumeric(symbol)) continue;
      box = box ? box->unitedWith(symbol.box) : symbol.box;
      ++count;
    }
    if (count < 2) return std::nullopt;
    return box;
  };
  std::vector<int> heights;
  for (const auto& line : lines) {
    for (const auto& word : line.words) {
      if (auto box = lettersBox(word)) heights.push_back(box->height());
    }
  }
  if (heights.size() < 3) return;
  std::nth_element(heights.begin(), heights.begin() + std::ptrdiff_t(heights.size() / 2), heights.end());
  const int usual = heights[heights.size() / 2];
  const int tallest = usual + (usual + 4) / 5;
  for (auto& line : lines) {
    for (auto& word : line.words) {
      std::optional<PixelBox> letters = lettersBox(word);
      if (!letters || letters->height() * 2 >= usual) continue;
      const int threshold = inkThreshold(*letters, image, width, height);
      if (threshold < 0) continue;
      const int left = std::max(0, letters->left), right = std::min(width, letters->right);
      auto inked = [&](int y) {
        if (y < 0 || y >= height) return false;
        const std::uint8_t* row = image + std::size_t(y) * width;
        return std::any_of(row + left, row + right, [&](std::uint8_t value) { return value <= threshold; });
      };
      PixelBox grown = *letters;
      for (bool grew = true; grew && grown.height() < tallest;) {
        grew = false;
        if (inked(grown.top - 1)) --grown.top, grew = true;
        if (grown.height() < tallest && inked(grown.bottom)) ++grown.bottom, grew = true;
      }
      for (auto& symbol : word.symbols) {
        if (!isAlphanumeric(symbol)) continue;
        symbol.box.top = std::min(symbol.box.top, grown.top);
        symbol.box.bottom = std::max(symbol.box.bottom, grown.bottom);
      }
      word.box = word.box.unitedWith(grown);
    }
  }
}

int inkThreshold(const PixelBox& box, const std::uint8_t* image, int width, int height) {
  int lightest = 0, ink = 255;
  for (int y = std::max(0, box.top); y < std::min(height, box.bottom); ++y) {
    for (int x = std::max(0, box.left); x < std::min(width, box.right); ++x) {
      lightest = std::max<int>(lightest, image[std::size_t(y) * width + x]);
      ink = std::min<int>(ink, image[std::size_t(y) * width + x]);
    }
  }
  if (lightest - ink < 48) return -1;
  return lightest - (lightest - ink) / 4;
}

// The box grown sideways over the ink that continues the word: a gap wider than maxGap
// (gapAfterColon next to a colon) is a space. The recogniser sometimes drops or splits off the
// start or end of an address; the second look reads the whole run.
PixelBox grownOverInk(const PixelBox& box, double maxGap, double gapAfterColon, const std::uint8_t* image, int width,
                      int height, GrowthStops stops) {
  int top = std::max(0, box.top), bottom = std::min(height, box.bottom);
  int wordHeight = bottom - top;
  if (wordHeight <= 0 || box.right <= box.left) return box;
  auto darkest = [&](int x) {
    int value = 255;
    for (int y = top; y < bottom; ++y) value = std::min<int>(value, image[std::size_t(y) * width + x]);
    return value;
  };
  const int threshold = inkThreshold(box, image, width, height);
  if (threshold < 0) return box;
  PixelBox grown = box;
  // After a colon, with its wide margins, the gap may be wider ("5178::f33"); after anything else
  // (a full stop ending a sentence too) it stays a letter gap.
  auto gapAfter = [&](int first, int last) {
    return stopOf({first, last + 1}, image, width, top, bottom, threshold) == ':' ? gapAfterColon : maxGap;
  };
  auto inked = [&](int x) { return darkest(x) <= threshold; };
  // Whether the run of ink [first, last] ends the growth.
  auto stopsGrowth = [&](int first, int last) {
    if (stops.widestSolidRun > 0 && last + 1 - first > stops.widestSolidRun) {
      // Most of its columns inked over most of the line's height: no letters touching.
      int solid = 0;
      for (int x = first; x <= last; ++x) {
        int inkedRows = 0;
        for (int y = top; y < bottom; ++y) inkedRows += image[std::size_t(y) * width + x] <= threshold;
        solid += inkedRows * 5 >= wordHeight * 4;
      }
      if (solid * 5 >= (last + 1 - first) * 4) return true;
    }
    if (!stops.quotes) return false;
    // A quote starts at the top of the line and ends above its middle; a hyphen starts lower.
    int inkTop = bottom, inkBottom = top;
    for (int y = top; y < bottom; ++y) {
      const std::uint8_t* row = image + std::size_t(y) * width;
      if (std::any_of(row + first, row + last + 1, [&](std::uint8_t value) { return value <= threshold; })) {
        inkTop = std::min(inkTop, y);
        inkBottom = y + 1;
      }
    }
    return (inkTop - top) * 4 <= wordHeight && (inkBottom - top) * 2 <= wordHeight;
  };
  // Rightwards, starting from the word's last run of ink.
  int lastInk = box.right - 1;
  while (lastInk > box.left && !inked(lastInk)) --lastInk;
  int runStart = lastInk;
  while (runStart > box.left && inked(runStart - 1)) --runStart;
  double allowed = gapAfter(runStart, lastInk);
  for (int x = lastInk + 1; x < width && x - lastInk - 1 <= allowed; ++x) {
    if (!inked(x)) continue;
    runStart = x;
    while (x + 1 < width && inked(x + 1)) ++x;
    if (stopsGrowth(runStart, x)) break;
    lastInk = x;
    grown.right = x + 1;
    allowed = gapAfter(runStart, lastInk);
  }
  // Leftwards, the same from the word's first run.
  int firstInk = std::max(0, box.left);
  while (firstInk < box.right - 1 && !inked(firstInk)) ++firstInk;
  int runEnd = firstInk;
  while (runEnd < box.right - 1 && inked(runEnd + 1)) ++runEnd;
  allowed = gapAfter(firstInk, runEnd);
  for (int x = firstInk - 1; x >= 0 && firstInk - x - 1 <= allowed; --x) {
    if (!inked(x)) continue;
    runEnd = x;
    while (x - 1 >= 0 && inked(x - 1)) --x;
    if (stopsGrowth(x, runEnd)) break;
    firstInk = x;
    grown.left = std::min(grown.left, x);
    allowed = gapAfter(firstInk, runEnd);
  }
  return grown;
}

bool inkBetween(const PixelBox& left, const PixelBox& right, const std::uint8_t* image, int width, int height) {
  const int top = std::max({0, left.top, right.top}), bottom = std::min({height, left.bottom, right.bottom});
  const int from = std::max(0, left.right), to = std::min(width, right.left);
  if (bottom <= top || to - from < 3) return false;
  // The contrast of the two boxes sets what counts as ink (half of it) and as paper (an eighth).
  int lightest = 0, ink = 255;
  for (const PixelBox* box : {&left, &right}) {
    for (int y = top; y < bottom; ++y) {
      const std::uint8_t* row = image + std::size_t(y) * width;
      for (int x = std::max(0, box->left); x < std::min(width, box->right); ++x) {
        lightest = std::max<int>(lightest, row[x]);
        ink = std::min<int>(ink, row[x]);
      }
    }
  }
  if (lightest - ink < 48) return false;
  const int inked = lightest - (lightest - ink) / 2, paper = lightest - (lightest - ink) / 8;
  // Ink with paper on both sides in the gap, or two columns of ink or more with paper on one side
  // (a letter dropped next to one of the boxes): the faint edge of either box's own glyph,
  // reaching past it into a narrow space, is no dropped character.
  std::vector<int> darkest(std::size_t(to - from), 255);
  for (int y = top; y < bottom; ++y) {
    const std::uint8_t* row = image + std::size_t(y) * width;
    for (int x = from; x < to; ++x) darkest[std::size_t(x - from)] = std::min<int>(darkest[std::size_t(x - from)], row[x]);
  }
  for (int x = from; x < to;) {
    if (darkest[std::size_t(x - from)] > paper) {
      ++x;
      continue;
    }
    const int start = x;
    int inkedColumns = 0;
    for (; x < to && darkest[std::size_t(x - from)] <= paper; ++x) inkedColumns += darkest[std::size_t(x - from)] <= inked;
    const bool paperBefore = start > from, paperAfter = x < to;
    if (inkedColumns > 0 && paperBefore && paperAfter) return true;
    if (inkedColumns >= 2 && (paperBefore || paperAfter)) return true;
  }
  return false;
}

}  // namespace pictova
