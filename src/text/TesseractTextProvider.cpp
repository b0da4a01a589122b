#include "text/TesseractTextProvider.h"

#include <leptonica/allheaders.h>
#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cctype>
#include <cstdlib>
#include <string_view>
#include <thread>

#include "foundation/GLibMainQueue.h"
#include "foundation/Log.h"
#include "foundation/WorkerPool.h"
#include "text/OpenMpThreadLimit.h"

namespace pictova {

namespace {

// A grey, top-down, one-byte-a-pixel copy of part of a bitmap.
struct GreyImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;
  std::uint8_t* row(int y) { return pixels.data() + static_cast<std::size_t>(y) * width; }
  const std::uint8_t* row(int y) const { return pixels.data() + static_cast<std::size_t>(y) * width; }
};

// Luminance with transparency laid over white (transparent window corners read as paper).
std::uint8_t greyOf(const std::uint8_t* p) {
  unsigned luminance = (p[0] * 299u + p[1] * 587u + p[2] * 114u + 500u) / 1000u;
  unsigned alpha = p[3];
  return static_cast<std::uint8_t>((luminance * alpha + 255u * (255u - alpha) + 127u) / 255u);
}

GreyImage makeGrey(const PixelBuffer& bitmap, bool halve) {
  GreyImage grey;
  if (!halve) {
    grey.width = bitmap.width();
    grey.height = bitmap.height();
    grey.pixels.resize(static_cast<std::size_t>(grey.width) * grey.height);
    for (int y = 0; y < grey.height; ++y) {
      const std::uint8_t* source = bitmap.row(y);
      std::uint8_t* target = grey.row(y);
      for (int x = 0; x < grey.width; ++x) target[x] = greyOf(source + 4 * x);
    }
    return grey;
  }
  // Half size, each pixel the mean of a 2x2 block (a lone last row or column is averaged alone).
  grey.width = (bitmap.width() + 1) / 2;
  grey.height = (bitmap.height() + 1) / 2;
  grey.pixels.resize(static_cast<std::size_t>(grey.width) * grey.height);
  for (int y = 0; y < grey.height; ++y) {
    int y0 = 2 * y;
    int y1 = std::min(y0 + 1, bitmap.height() - 1);
    std::uint8_t* target = grey.row(y);
    for (int x = 0; x < grey.width; ++x) {
      int x0 = 2 * x;
      int x1 = std::min(x0 + 1, bitmap.width() - 1);
      unsigned sum = greyOf(bitmap.pixel(x0, y0)) + greyOf(bitmap.pixel(x1, y0)) + greyOf(bitmap.pixel(x0, y1)) +
                     greyOf(bitmap.pixel(x1, y1));
      target[x] = static_cast<std::uint8_t>((sum + 2) / 4);
    }
  }
  return grey;
}

// The image resampled by factor with a Catmull-Rom (cubic) filter, separable: rows first.
GreyImage resampled(const GreyImage& source, double factor) {
  GreyImage target;
  target.width = std::max(1, int(std::lround(source.width * factor)));
  target.height = std::max(1, int(std::lround(source.height * factor)));
  auto kernel = [](double t) {
    t = std::abs(t);
    if (t < 1) return 1.5 * t * t * t - 2.5 * t * t + 1;
    if (t < 2) return -0.5 * t * t * t + 2.5 * t * t - 4 * t + 2;
    return 0.0;
  };
  struct Taps {
    int first;
    float weight[4];
  };
  auto taps = [&](int targetSize, int sourceSize) {
    std::vector<Taps> list(targetSize);
    double step = double(sourceSize) / targetSize;
    for (int i = 0; i < targetSize; ++i) {
      double centre = (i + 0.5) * step - 0.5;
      int first = int(std::floor(centre)) - 1;
      list[i].first = first;
      double sum = 0;
      for (int k = 0; k < 4; ++k) sum += list[i].weight[k] = float(kernel(centre - (first + k)));
      for (auto& w : list[i].weight) w = float(w / sum);
    }
    return list;
  };
  auto columns = taps(target.width, source.width);
  auto rows = taps(target.height, source.height);
  // Horizontal pass into floats, then vertical pass into bytes.
  std::vector<float> wide(static_cast<std::size_t>(target.width) * source.height);
  for (int y = 0; y < source.height; ++y) {
    const std::uint8_t* in = source.row(y);
    float* out = wide.data() + static_cast<std::size_t>(y) * target.width;
    for (int x = 0; x < target.width; ++x) {
      const Taps& t = columns[x];
      float value = 0;
      for (int k = 0; k < 4; ++k) value += t.weight[k] * in[std::clamp(t.first + k, 0, source.width - 1)];
      out[x] = value;
    }
  }
  target.pixels.resize(static_cast<std::size_t>(target.width) * target.height);
  for (int y = 0; y < target.height; ++y) {
    const Taps& t = rows[y];
    const float* in[4];
    for (int k = 0; k < 4; ++k) {
      in[k] = wide.data() + static_cast<std::size_t>(std::clamp(t.first + k, 0, source.height - 1)) * target.width;
    }
    std::uint8_t* out = target.row(y);
    for (int x = 0; x < target.width; ++x) {
      float value = t.weight[0] * in[0][x] + t.weight[1] * in[1][x] + t.weight[2] * in[2][x] + t.weight[3] * in[3][x];
      out[x] = std::uint8_t(std::clamp(std::lround(value), 0l, 255l));
    }
  }
  return target;
}

// How much is drawn on each row: the number of strong steps between neighbouring pixels.
std::vector<int> rowActivity(const GreyImage& grey) {
  std::vector<int> activity(grey.height, 0);
  for (int y = 0; y < grey.height; ++y) {
    const std::uint8_t* row = grey.row(y);
    int steps = 0;
    for (int x = 1; x < grey.width; ++x) steps += std::abs(int(row[x]) - int(row[x - 1])) > 32;
    activity[y] = steps;
  }
  return activity;
}

// Row indices where the image is cut into bands: near even splits, in the middle of the widest
// blank gap close by, so that a cut does not go through a line of text or the tails and
// underscores below it. Where there is no blank row near, the quietest row is taken.
std::vector<int> bandCuts(const GreyImage& grey, int bands) {
  std::vector<int> cuts{0};
  constexpr int kShortestBand = 32;
  if (bands > 1 && grey.height >= 2 * kShortestBand * bands) {
    auto activity = rowActivity(grey);
    int reach = grey.height / (3 * bands);
    for (int i = 1; i < bands; ++i) {
      int target = grey.height * i / bands;
      int low = std::max(cuts.back() + kShortestBand, target - reach);
      int high = std::min(grey.height - kShortestBand, target + reach);
      if (low >= high) continue;
      int best = -1, bestLength = 0, bestDistance = 0;
      for (int y = low; y < high;) {
        if (activity[y] != 0) {
          ++y;
          continue;
        }
        int end = y;
        while (end < grey.height && activity[end] == 0) ++end;
        int begin = y;
        while (begin > 0 && activity[begin - 1] == 0) --begin;
        int middle = std::clamp((begin + end) / 2, low, high - 1);
        int length = end - begin, distance = std::abs(middle - target);
        if (length > bestLength || (length == bestLength && distance < bestDistance)) {
          best = middle;
          bestLength = length;
          bestDistance = distance;
        }
        y = end;
      }
      if (best < 0) {
        best = low;
        for (int y = low; y < high; ++y) {
          if (activity[y] < activity[best] || (activity[y] == activity[best] && std::abs(y - target) < std::abs(best - target))) best = y;
        }
      }
      cuts.push_back(best);
    }
  }
  cuts.push_back(grey.height);
  return cuts;
}

bool hasDarkBackground(const GreyImage& grey, int top, int bottom) {
  // The most common brightness decides: a page of light text on dark is mostly dark pixels.
  std::uint64_t dark = 0;
  std::uint64_t total = 0;
  for (int y = top; y < bottom; y += 2) {
    const std::uint8_t* row = grey.row(y);
    for (int x = 0; x < grey.width; x += 2, ++total) dark += row[x] < 110;
  }
  return total > 0 && dark * 2 > total;
}

struct CharArray {
  char* text;
  explicit CharArray(char* t) : text(t) {}
  ~CharArray() { delete[] text; }
  CharArray(const CharArray&) = delete;
  CharArray& operator=(const CharArray&) = delete;
};

// Pixel boxes of what the recogniser read, in the coordinates of the image it was given.
struct PixelBox {
  int left = 0, top = 0, right = 0, bottom = 0;
};

struct ReadSymbol {
  std::string text;
  PixelBox box;
};

struct ReadWord {
  PixelBox box;
  std::vector<ReadSymbol> symbols;
};

struct ReadLine {
  std::vector<ReadWord> words;
};

// The recogniser's own reading of the image it was last given: lines of words of symbols.
std::vector<ReadLine> readWords(tesseract::TessBaseAPI& api) {
  std::vector<ReadLine> lines;
  std::unique_ptr<tesseract::ResultIterator> iterator(api.GetIterator());
  if (!iterator || iterator->Empty(tesseract::RIL_SYMBOL)) return lines;
  // Walked in the order the recogniser stored the text (left to right), through the base
  // classes: the reading-order versions of these calls rework the whole line's order on every
  // step, which cost about 40% of the recognition time on a page full of text.
  auto& walker = static_cast<tesseract::LTRResultIterator&>(*iterator);
  do {
    PixelBox box;
    if (walker.PageIterator::IsAtBeginningOf(tesseract::RIL_TEXTLINE) || lines.empty()) lines.emplace_back();
    ReadLine& line = lines.back();
    if (walker.PageIterator::IsAtBeginningOf(tesseract::RIL_WORD) || line.words.empty()) {
      line.words.emplace_back();
      walker.BoundingBox(tesseract::RIL_WORD, &line.words.back().box.left, &line.words.back().box.top,
                            &line.words.back().box.right, &line.words.back().box.bottom);
    }
    CharArray symbol(walker.LTRResultIterator::GetUTF8Text(tesseract::RIL_SYMBOL));
    if (!symbol.text || !*symbol.text) continue;
    if (!walker.BoundingBox(tesseract::RIL_SYMBOL, &box.left, &box.top, &box.right, &box.bottom)) box = {};
    line.words.back().symbols.push_back({symbol.text, box});
  } while (walker.PageIterator::Next(tesseract::RIL_SYMBOL));
  return lines;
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
  auto alnum = [](const ReadSymbol& symbol) {
    return symbol.text.size() == 1 && std::isalnum(static_cast<unsigned char>(symbol.text[0]));
  };
  // symbols[found - 1] and symbols[found] are the characters on either side of the lost stop.
  if (!alnum(symbols[found - 1]) || !alnum(symbols[found])) return 0;
  PixelBox box{runs[found].first, top, runs[found].second, bottom};
  symbols.insert(symbols.begin() + std::ptrdiff_t(found), ReadSymbol{std::string(1, stop), box});
  return found;
}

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
    auto stop = [&](const ReadSymbol& symbol) { return symbol.text == "." || symbol.text == ","; };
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
    return;
  }
  for (std::size_t i = 0; i < runs.size(); ++i) {
    symbols[i].box.left = runs[i].first;
    symbols[i].box.right = runs[i].second;
  }
}

// How far apart the characters of a line are drawn: the median distance between the centres of
// neighbouring letters of a word (0: too few letters to tell), and whether every character has
// the same width (a monospaced font, as in terminals and code).
struct Spacing {
  double pitch = 0;
  bool monospaced = false;

  // The widest gap between the ink of two characters of one word; wider is a space. In a
  // proportional font a space leaves 0.6 of the pitch blank or more, a full stop between letters
  // about a third. In a monospaced font every character fills a whole cell: two colons or a
  // narrow "j" and "1" leave up to 0.8 of the pitch blank, a space more than a whole pitch.
  double widestLetterGap(int wordHeight) const {
    if (pitch <= 0) return std::max(2.0, wordHeight / 4.0);
    return pitch * (monospaced ? 0.9 : 0.5);
  }

  // How far the ink of a word may be followed over blank columns without crossing a space.
  double widestGapInsideWord(int wordHeight) const {
    if (pitch <= 0) return std::max(2.0, wordHeight / 4.0) * 0.7;
    return pitch * (monospaced ? 0.85 : 0.4);
  }
};

Spacing spacingOf(const std::vector<ReadWord>& words) {
  std::vector<double> letterSteps, steps;
  for (const auto& word : words) {
    for (std::size_t i = 1; i < word.symbols.size(); ++i) {
      const PixelBox& a = word.symbols[i - 1].box;
      const PixelBox& b = word.symbols[i].box;
      double step = (b.left + b.right - a.left - a.right) / 2.0;
      steps.push_back(step);
      // The pitch is measured between letters only: digits have one width in most fonts,
      // monospaced or not.
      auto letter = [](const ReadSymbol& symbol) {
        return symbol.text.size() == 1 && std::isalpha(static_cast<unsigned char>(symbol.text[0]));
      };
      if (letter(word.symbols[i - 1]) && letter(word.symbols[i])) letterSteps.push_back(step);
    }
  }
  Spacing spacing;
  if (letterSteps.size() < 8) return spacing;
  std::sort(letterSteps.begin(), letterSteps.end());
  spacing.pitch = std::max(0.0, letterSteps[letterSteps.size() / 2]);
  // Monospaced: nearly all neighbours, punctuation included, one pitch apart (a proportional font
  // puts "il" at half the distance of "mw").
  if (spacing.pitch >= 3 && steps.size() >= 12) {
    auto even = std::count_if(steps.begin(), steps.end(),
                              [&](double step) { return std::abs(step - spacing.pitch) <= std::max(1.0, spacing.pitch * 0.12); });
    spacing.monospaced = even * 10 >= long(steps.size()) * 9;
  }
  return spacing;
}

// The distance between the character cells of a word set in a monospaced font, or 0 when the
// word is not one (or too short to tell). Only words with letters count: most proportional fonts
// give digits one width too.
double monospacedPitch(const ReadWord& word) {
  const auto& symbols = word.symbols;
  if (symbols.size() < 6) return 0;
  int letters = 0;
  std::vector<double> steps;
  for (std::size_t i = 0; i < symbols.size(); ++i) {
    letters += symbols[i].text.size() == 1 && std::isalpha(static_cast<unsigned char>(symbols[i].text[0]));
    if (i == 0) continue;
    const PixelBox& a = symbols[i - 1].box;
    const PixelBox& b = symbols[i].box;
    steps.push_back((b.left + b.right - a.left - a.right) / 2.0);
  }
  if (letters < 3) return 0;
  std::vector<double> sorted = steps;
  std::sort(sorted.begin(), sorted.end());
  double pitch = sorted[sorted.size() / 2];
  if (pitch < 3) return 0;
  for (double step : steps) {
    if (std::abs(step - pitch) > std::max(1.0, pitch * 0.12)) return 0;
  }
  return pitch;
}

// The spacing of every line. A line with too few letters to tell ("$ ssh deploy@10.1.2.3") takes
// the spacing of the band's other lines of about the same height: one font, most likely.
std::vector<Spacing> spacingsOf(const std::vector<ReadLine>& lines) {
  auto heightOf = [](const ReadLine& line) {
    std::vector<int> heights;
    for (const auto& word : line.words) heights.push_back(word.box.bottom - word.box.top);
    if (heights.empty()) return 0;
    std::nth_element(heights.begin(), heights.begin() + std::ptrdiff_t(heights.size() / 2), heights.end());
    return heights[heights.size() / 2];
  };
  std::vector<Spacing> spacings;
  std::vector<int> heights;
  for (const auto& line : lines) {
    spacings.push_back(spacingOf(line.words));
    heights.push_back(heightOf(line));
  }
  for (std::size_t l = 0; l < lines.size(); ++l) {
    if (spacings[l].pitch > 0 || heights[l] <= 0) continue;
    std::vector<ReadWord> alike;
    for (std::size_t other = 0; other < lines.size(); ++other) {
      if (other == l || std::abs(heights[other] - heights[l]) * 4 > heights[l]) continue;
      alike.insert(alike.end(), lines[other].words.begin(), lines[other].words.end());
    }
    spacings[l] = spacingOf(alike);
  }
  return spacings;
}

std::string textOf(const ReadWord& word) {
  std::string text;
  for (const auto& symbol : word.symbols) text += symbol.text;
  return text;
}

bool isDigits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); });
}

// The recogniser sometimes splits a word where there is no space at all ("name. domain" for
// "name.domain"). Whether there is a space is decided on the boxes: the gap between the two words
// against the spacing of the line's letters (measured once, on the words as read).
std::vector<bool> spacesBetweenWords(const ReadLine& line, const Spacing& spacing) {
  std::vector<bool> spaces;
  for (std::size_t i = 1; i < line.words.size(); ++i) {
    const PixelBox& a = line.words[i - 1].box;
    const PixelBox& b = line.words[i].box;
    // Next to a word in a monospaced font (a key in a table of proportional text) the cells
    // decide: the next character one cell on is no space, two cells on is one.
    double pitch = monospacedPitch(line.words[i - 1]);
    if (pitch <= 0) pitch = monospacedPitch(line.words[i]);
    if (pitch > 0 && !line.words[i - 1].symbols.empty() && !line.words[i].symbols.empty()) {
      const PixelBox& last = line.words[i - 1].symbols.back().box;
      const PixelBox& first = line.words[i].symbols.front().box;
      spaces.push_back((first.left + first.right - last.left - last.right) / 2.0 >= pitch * 1.5);
      continue;
    }
    int gap = b.left - a.right;
    int height = std::min(a.bottom - a.top, b.bottom - b.top);
    // Digits keep to their own narrow gaps, and the space between the groups of a card number
    // in a small proportional font is narrower than half a letter pitch: between two numbers the
    // recogniser's split stands unless the gap is a hairline.
    if (isDigits(textOf(line.words[i - 1])) && isDigits(textOf(line.words[i]))) {
      spaces.push_back(gap >= 2 && gap * 4 >= height);
      continue;
    }
    spaces.push_back(!(gap * 8 < height || gap <= spacing.widestLetterGap(height)));
  }
  return spaces;
}

// Turns a recognised band into observations. Boxes are normalised against the whole image.
// band is the grey picture of the band as the recogniser read it (bandHeight rows of imageWidth).
std::vector<TextObservation> observationsOf(std::vector<ReadLine> lines, int bandTop, int imageWidth, int imageHeight) {
  std::vector<TextObservation> observations;
  auto spacings = spacingsOf(lines);
  for (std::size_t l = 0; l < lines.size(); ++l) {
    auto& line = lines[l];
    auto spaces = spacesBetweenWords(line, spacings[l]);
    std::string text;
    std::vector<RecognizedCharacter> characters;
    for (std::size_t w = 0; w < line.words.size(); ++w) {
      if (w > 0 && spaces[w - 1] && !text.empty()) text += ' ';
      for (const auto& symbol : line.words[w].symbols) {
        std::size_t begin = text.size();
        text += symbol.text;
        const PixelBox& b = symbol.box;
        TextRect box{double(b.left) / imageWidth, double(imageHeight - (b.bottom + bandTop)) / imageHeight,
                     double(b.right - b.left) / imageWidth, double(b.bottom - b.top) / imageHeight};
        if (box.hasPositiveArea()) characters.push_back({begin, text.size(), box});
      }
    }
    while (!text.empty() && text.back() == ' ') text.pop_back();
    if (characters.empty()) continue;
    TextObservation observation;
    observation.candidates.emplace_back(std::move(text), std::move(characters));
    observations.push_back(std::move(observation));
  }
  return observations;
}

// Words worth a second, closer look: what the redaction rules look for, possibly misread at
// small sizes (an address with "@", numbers with several separators, long identifiers).
bool looksSensitive(const ReadWord& word) {
  std::string text;
  for (const auto& symbol : word.symbols) text += symbol.text;
  if (text.find('@') != std::string::npos) return true;
  int digits = 0, separators = 0, identifier = 0;
  for (unsigned char c : text) {
    digits += std::isdigit(c) != 0;
    separators += c == '.' || c == ':' || c == ',';
    identifier += std::isalnum(c) || c == '_' || c == '-' || c == '/';
  }
  if (digits >= 3 && separators >= 2) return true;
  return identifier >= 16;
}

// The box grown sideways over the ink that continues the word: a gap wider than maxGap
// (gapAfterColon next to a colon) is a space. The recogniser sometimes drops or splits off the
// start or end of an address; the second look reads the whole run.
PixelBox grownOverInk(const PixelBox& box, double maxGap, double gapAfterColon, const std::uint8_t* image, int width,
                      int height) {
  int top = std::max(0, box.top), bottom = std::min(height, box.bottom);
  int wordHeight = bottom - top;
  if (wordHeight <= 0 || box.right <= box.left) return box;
  auto darkest = [&](int x) {
    int value = 255;
    for (int y = top; y < bottom; ++y) value = std::min<int>(value, image[std::size_t(y) * width + x]);
    return value;
  };
  // The contrast of the word itself sets what counts as ink.
  int lightest = 0, ink = 255;
  for (int y = top; y < bottom; ++y) {
    for (int x = std::max(0, box.left); x < std::min(width, box.right); ++x) {
      lightest = std::max<int>(lightest, image[std::size_t(y) * width + x]);
      ink = std::min<int>(ink, image[std::size_t(y) * width + x]);
    }
  }
  if (lightest - ink < 48) return box;
  // The faint edge columns of a glyph count as ink: a gap is where the paper shows ("33").
  int threshold = lightest - (lightest - ink) / 4;
  PixelBox grown = box;
  // After a colon, with its wide margins, the gap may be wider ("5178::f33"); after anything else
  // (a full stop ending a sentence too) it stays a letter gap.
  auto gapAfter = [&](int first, int last) {
    return stopOf({first, last + 1}, image, width, top, bottom, threshold) == ':' ? gapAfterColon : maxGap;
  };
  auto inked = [&](int x) { return darkest(x) <= threshold; };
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
    firstInk = x;
    grown.left = std::min(grown.left, x);
    allowed = gapAfter(firstInk, runEnd);
  }
  return grown;
}

// Characters the second look may read: those of addresses, numbers and identifiers. Brackets,
// bars and quotes are what small letters are most often mistaken for.
constexpr const char* kIdentifierCharacters =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789._%+-:/";
// A word of hexadecimal groups and colons (an IPv6 address, a MAC address, a time) is read with
// these only: "l" and "O" in such a word are "1" and "0".
constexpr const char* kHexGroupCharacters = "0123456789abcdefABCDEF:/";

// An address read a second time may hold only the characters an e-mail address is made of.
constexpr const char* kAddressCharacters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789@._%+-";
// Groups of digits (an IPv4 address, a card number, a version, a date) are read with digits and
// their separators only: a low full stop of small text is otherwise often read as "_" or ",".
constexpr const char* kDigitGroupCharacters = "0123456789.:-";

bool looksLikeDigitGroups(const std::string& text) {
  int digits = 0;
  for (unsigned char c : text) {
    if (std::isdigit(c)) ++digits;
    else if (std::string_view(".,:_-").find(char(c)) == std::string_view::npos) return false;
  }
  return digits >= 3;
}

bool looksLikeHexGroups(const std::string& text) {
  int colons = 0, strangers = 0;
  for (unsigned char c : text) {
    if (c == ':') ++colons;
    // Letters that look like hexadecimal digits, and colons read as "'" or ";".
    else if (!std::isxdigit(c) && std::string_view("lIiOo|/-';").find(char(c)) == std::string_view::npos) ++strangers;
  }
  return colons >= 2 && strangers == 0 && text.size() >= 6;
}

const char* whitelistFor(const std::string& text) {
  // An address: an "@" followed by a domain (a full stop, or lower case only). A long key in
  // which a "0" was read as "@" goes on as a key.
  if (auto at = text.find('@'); at != std::string::npos) {
    std::string_view domain = std::string_view(text).substr(at + 1);
    bool upper = std::any_of(domain.begin(), domain.end(), [](unsigned char c) { return std::isupper(c); });
    if (domain.find('.') != std::string_view::npos || !upper) return kAddressCharacters;
  }
  if (looksLikeDigitGroups(text)) return kDigitGroupCharacters;
  if (looksLikeHexGroups(text)) return kHexGroupCharacters;
  return kIdentifierCharacters;
}

// Reads one region of the band again as a single line: its own pixels on a margin of paper,
// stretched to full contrast and enlarged by scale. The words come back in band coordinates,
// joined into one (the region holds one run of ink without a space in it).
std::vector<ReadWord> readRegion(tesseract::TessBaseAPI& api, const PixelBox& region, const std::uint8_t* band,
                                 int width, int height, double scale) {
  std::vector<ReadWord> words;
  int wordHeight = region.bottom - region.top;
  int margin = std::max(2, wordHeight / 2);
  int left = std::max(0, region.left - margin), right = std::min(width, region.right + margin);
  int top = std::max(0, region.top - margin / 2), bottom = std::min(height, region.bottom + margin / 2);
  // Neighbouring words and lines stay out.
  int boxLeft = std::max(0, region.left), boxRight = std::min(width, region.right);
  int boxTop = std::max(0, region.top), boxBottom = std::min(height, region.bottom);
  if (boxRight <= boxLeft || boxBottom <= boxTop) return words;
  std::uint8_t paperValue = 0;
  for (int y = boxTop; y < boxBottom; ++y) {
    const std::uint8_t* row = band + std::size_t(y) * width;
    paperValue = std::max(paperValue, *std::max_element(row + boxLeft, row + boxRight));
  }
  GreyImage crop;
  crop.width = right - left;
  crop.height = bottom - top;
  crop.pixels.assign(std::size_t(crop.width) * crop.height, paperValue);
  for (int y = boxTop; y < boxBottom; ++y) {
    std::copy(band + std::size_t(y) * width + boxLeft, band + std::size_t(y) * width + boxRight,
              crop.row(y - top) + (boxLeft - left));
  }
  // Full contrast: the faint dots and strokes of small light-on-dark text come out black.
  auto [lowest, highest] = std::minmax_element(crop.pixels.begin(), crop.pixels.end());
  int ink = *lowest, paper = *highest;
  if (paper - ink >= 32) {
    for (auto& value : crop.pixels) {
      // Stretched, then squared: a half-covered pixel of a thin stroke or a dot counts as ink.
      int stretched = std::clamp((value - ink) * 255 / (paper - ink), 0, 255);
      value = std::uint8_t(stretched * stretched / 255);
    }
  }
  GreyImage enlarged = resampled(crop, scale);
  api.SetImage(enlarged.pixels.data(), enlarged.width, enlarged.height, 1, enlarged.width);
  api.SetSourceResolution(int(std::lround(96 * scale)));
  if (api.Recognize(nullptr) != 0) return words;
  for (auto& line : readWords(api)) {
    for (auto& word : line.words) {
      if (word.symbols.empty()) continue;
      auto back = [&](PixelBox& b) {
        b = {left + int(std::floor(b.left / scale)), top + int(std::floor(b.top / scale)),
             left + int(std::ceil(b.right / scale)), top + int(std::ceil(b.bottom / scale))};
      };
      back(word.box);
      for (auto& symbol : word.symbols) back(symbol.box);
      fitSymbolsToInk(word, band, width, height);
      // A split the recogniser makes inside the region is no space.
      if (!words.empty()) {
        ReadWord& previous = words.back();
        previous.box = {std::min(previous.box.left, word.box.left), std::min(previous.box.top, word.box.top),
                        std::max(previous.box.right, word.box.right), std::max(previous.box.bottom, word.box.bottom)};
        std::move(word.symbols.begin(), word.symbols.end(), std::back_inserter(previous.symbols));
      } else {
        words.push_back(std::move(word));
      }
    }
  }
  return words;
}

// A dotted number with a group of four digits or more, as an address that lost a full stop reads.
bool hasLostStop(std::string_view text) {
  if (text.find('.') == std::string_view::npos) return false;
  int run = 0;
  for (unsigned char c : text) {
    run = std::isdigit(c) ? run + 1 : 0;
    if (run >= 4) return true;
  }
  return false;
}

bool hasLostStop(const std::vector<ReadWord>& words) {
  return std::any_of(words.begin(), words.end(), [](const ReadWord& word) { return hasLostStop(textOf(word)); });
}

// Reads the words that look sensitive again, enlarged and at full contrast, one at a time as
// single lines limited to the characters of addresses and identifiers, and puts the new reading
// in place of whatever the first pass read there.
void readSensitiveWordsAgain(tesseract::TessBaseAPI& api, std::vector<ReadLine>& lines, const std::uint8_t* band,
                             int width, int height, const TesseractOptions& options) {
  struct Region {
    std::size_t line;
    PixelBox box;
    std::string text;
  };
  std::vector<Region> regions;
  const auto spacings = spacingsOf(lines);
  for (std::size_t l = 0; l < lines.size(); ++l) {
    const Spacing& spacing = spacings[l];
    for (const auto& word : lines[l].words) {
      if (word.symbols.empty() || !looksSensitive(word)) continue;
      // Grown only over gaps clearly narrower than a space: everything in a region is read as
      // one word.
      int wordHeight = word.box.bottom - word.box.top;
      double letterGap = spacing.widestGapInsideWord(wordHeight);
      double colonGap = spacing.pitch > 0 && !spacing.monospaced ? spacing.pitch * 0.6 : letterGap;
      // A key in a monospaced cell of proportional text: narrow letters leave wide margins in
      // their cells ("j7"), wider than the proportional letter gaps around it.
      if (spacing.pitch > 0 && !spacing.monospaced && whitelistFor(textOf(word)) == kIdentifierCharacters) {
        letterGap = std::max(letterGap, spacing.pitch * 0.6);
      }
      PixelBox box = grownOverInk(word.box, letterGap, colonGap, band, width, height);
      regions.push_back({l, box, textOf(word)});
    }
  }
  // Regions that overlap (grown over the same ink, or one word split over two lines by the first
  // pass) are read as one.
  for (bool merged = true; merged;) {
    merged = false;
    for (std::size_t i = 0; i < regions.size() && !merged; ++i) {
      for (std::size_t j = i + 1; j < regions.size() && !merged; ++j) {
        PixelBox& a = regions[i].box;
        const PixelBox& b = regions[j].box;
        if (a.left >= b.right || b.left >= a.right || a.top >= b.bottom || b.top >= a.bottom) continue;
        a = {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right), std::max(a.bottom, b.bottom)};
        regions[i].text += regions[j].text;
        regions.erase(regions.begin() + std::ptrdiff_t(j));
        merged = true;
      }
    }
  }
  if (regions.empty()) return;

  api.SetPageSegMode(tesseract::PSM_SINGLE_LINE);
  for (const auto& region : regions) {
    if (options.secondLookWhitelist) api.SetVariable("tessedit_char_whitelist", whitelistFor(region.text));
    std::vector<ReadWord> words = readRegion(api, region.box, band, width, height, options.secondLookScale);
    // Dotted numbers whose full stops are faint dots of two pixels lose one now and then
    // ("164.113.39241"); another enlargement places the pixels differently. The reading with the
    // most groups wins.
    if (looksLikeDigitGroups(region.text) && hasLostStop(words)) {
      for (double scale : {3.0, 4.0, 1.5}) {
        if (scale == options.secondLookScale) continue;
        std::vector<ReadWord> again = readRegion(api, region.box, band, width, height, scale);
        if (again.empty() || hasLostStop(again)) continue;
        words = std::move(again);
        break;
      }
      // Every enlargement lost a stop that the first pass saw: its reading stays.
      if (hasLostStop(words) && !hasLostStop(region.text)) continue;
    }
    if (words.empty()) continue;
    // Whatever the first pass read inside the region (on any line) gives way to the new reading.
    auto inside = [&](const PixelBox& b) {
      int cx = (b.left + b.right) / 2, cy = (b.top + b.bottom) / 2;
      return cx >= region.box.left && cx < region.box.right && cy >= region.box.top && cy < region.box.bottom;
    };
    for (auto& line : lines) {
      for (auto& word : line.words) {
        if (std::erase_if(word.symbols, [&](const ReadSymbol& symbol) { return inside(symbol.box); }) == 0) continue;
        if (word.symbols.empty()) continue;
        word.box = word.symbols.front().box;
        for (const auto& symbol : word.symbols) {
          word.box = {std::min(word.box.left, symbol.box.left), std::min(word.box.top, symbol.box.top),
                      std::max(word.box.right, symbol.box.right), std::max(word.box.bottom, symbol.box.bottom)};
        }
      }
      std::erase_if(line.words, [](const ReadWord& word) { return word.symbols.empty(); });
    }
    auto& target = lines[region.line].words;
    for (auto& word : words) target.push_back(std::move(word));
    std::stable_sort(target.begin(), target.end(),
                     [](const ReadWord& a, const ReadWord& b) { return a.box.left < b.box.left; });
  }
  api.SetVariable("tessedit_char_whitelist", "");
  api.SetPageSegMode(static_cast<tesseract::PageSegMode>(options.pageSegmentationMode));
}

}  // namespace

struct TesseractTextProvider::Engines {
  explicit Engines(TesseractOptions options) : options(std::move(options)) {}

  const TesseractOptions options;
  std::mutex mutex;
  std::vector<std::unique_ptr<tesseract::TessBaseAPI>> idle;

  // An initialised engine, or none (logged) when the recognition data cannot be loaded.
  std::unique_ptr<tesseract::TessBaseAPI> acquire(std::string* error) {
    {
      std::lock_guard lock(mutex);
      if (!idle.empty()) {
        auto engine = std::move(idle.back());
        idle.pop_back();
        return engine;
      }
    }
    ensureOpenMpThreadLimit();
    // Leptonica prints its complaints to stderr ("box outside rectangle" while Tesseract lays out
    // a page, which Tesseract copes with); they would only clutter the output of `pictova text`.
    static std::once_flag quiet;
    std::call_once(quiet, [] { setMsgSeverity(L_SEVERITY_NONE); });
    auto engine = std::make_unique<tesseract::TessBaseAPI>();
    const char* dataPath = options.dataPath.empty() ? nullptr : options.dataPath.c_str();
    // Tesseract writes its chatter ("Empty page!!", resolution warnings) to debug_file.
    std::vector<std::string> names{"debug_file"};
    std::vector<std::string> values{"/dev/null"};
    if (!options.dictionaries) {
      for (const char* name : {"load_system_dawg", "load_freq_dawg"}) {
        names.emplace_back(name);
        values.emplace_back("0");
      }
    }
    if (engine->Init(dataPath, options.language.c_str(), tesseract::OEM_LSTM_ONLY, nullptr, 0, &names, &values,
                     false) != 0) {
      *error = "unable to load the text recognition data for \"" + options.language + "\"";
      PLOG_ERROR("{}", *error);
      return nullptr;
    }
    engine->SetPageSegMode(static_cast<tesseract::PageSegMode>(options.pageSegmentationMode));
    engine->SetVariable("tessedit_do_invert", options.tesseractInversionPass ? "1" : "0");
    engine->SetVariable("paragraph_text_based", "0");
    return engine;
  }

  void release(std::unique_ptr<tesseract::TessBaseAPI> engine) {
    engine->Clear();
    std::lock_guard lock(mutex);
    idle.push_back(std::move(engine));
  }
};

namespace {

WorkerPool& recognitionPool() {
  static WorkerPool pool(GLibMainQueue::shared(), std::clamp(std::thread::hardware_concurrency(), 1u, 4u));
  return pool;
}

unsigned poolThreads() { return std::clamp(std::thread::hardware_concurrency(), 1u, 4u); }

}  // namespace

TesseractTextProvider::TesseractTextProvider(TesseractOptions options, WorkerPool* pool)
    : options_(std::move(options)), pool_(pool ? pool : &recognitionPool()), engines_(std::make_shared<Engines>(options_)) {}

TesseractTextProvider::~TesseractTextProvider() = default;

std::shared_ptr<TesseractTextProvider> TesseractTextProvider::shared() {
  static auto provider = std::make_shared<TesseractTextProvider>();
  return provider;
}

void TesseractTextProvider::prewarm() {
  // One engine per worker thread is all that can run at once.
  int count = int(poolThreads());
  if (options_.bands > 0) count = std::min(count, options_.bands);
  for (int i = 0; i < count; ++i) {
    pool_->run([engines = engines_] {
      std::string error;
      if (auto engine = engines->acquire(&error)) engines->release(std::move(engine));
    });
  }
}

void TesseractTextProvider::observe(std::shared_ptr<const PixelBuffer> bitmap, TextObservationCompletion completion) {
  observeAtScale(std::move(bitmap), 1.0, std::move(completion));
}

void TesseractTextProvider::observeAtScale(std::shared_ptr<const PixelBuffer> bitmap, double pixelsPerPoint,
                                           TextObservationCompletion completion) {
  if (!bitmap || bitmap->empty()) {
    completion(TextProcessingError::invalidResults());
    return;
  }
  struct Job {
    std::shared_ptr<const PixelBuffer> bitmap;
    GreyImage grey;
    std::vector<int> cuts;
    std::vector<std::vector<TextObservation>> bandLines;
    std::mutex mutex;
    std::string error;
    std::atomic<int> remaining{0};
    TextObservationCompletion completion;
  };
  auto job = std::make_shared<Job>();
  job->bitmap = std::move(bitmap);
  job->completion = std::move(completion);
  bool halve = options_.halveFromScale > 0 && pixelsPerPoint >= options_.halveFromScale;
  int bands = options_.bands > 0 ? options_.bands : 3 * int(poolThreads());

  // Preparing the grey image and the cuts is itself work for a worker.
  pool_->run([job, halve, bands, pool = pool_, engines = engines_]() mutable {
    job->grey = makeGrey(*job->bitmap, halve);
    if (engines->options.upscale > 1.0) job->grey = resampled(job->grey, engines->options.upscale);
    job->cuts = bandCuts(job->grey, bands);
    int count = int(job->cuts.size()) - 1;
    job->bandLines.resize(count);
    job->remaining = count;
    // A band that throws counts as a band that failed.
    auto bandFailed = [job](const std::string& what) {
      {
        std::lock_guard lock(job->mutex);
        if (job->error.empty()) job->error = what;
      }
      if (--job->remaining == 0) job->completion(TextProcessingError::recognitionFailed(job->error));
    };
    for (int band = 0; band < count; ++band) {
      pool->run([job, band, engines]() mutable {
        int top = job->cuts[band];
        int bottom = job->cuts[band + 1];
        GreyImage& grey = job->grey;
        std::string error;
        auto engine = engines->acquire(&error);
        if (engine) {
          const std::uint8_t* data = grey.row(top);
          std::vector<std::uint8_t> inverted;
          if (engines->options.invertDarkBands && hasDarkBackground(grey, top, bottom)) {
            inverted.assign(grey.row(top), grey.row(top) + std::size_t(bottom - top) * grey.width);
            for (auto& value : inverted) value = std::uint8_t(255 - value);
            data = inverted.data();
          }
          engine->SetImage(data, grey.width, bottom - top, 1, grey.width);
          engine->SetSourceResolution(int(std::lround(96 * std::max(1.0, engines->options.upscale))));
          if (engine->Recognize(nullptr) != 0) {
            error = "the recogniser could not read the image";
          } else {
            auto lines = readWords(*engine);
            for (auto& line : lines) {
              for (auto& word : line.words) fitSymbolsToInk(word, data, grey.width, bottom - top);
            }
            if (engines->options.secondLook) {
              readSensitiveWordsAgain(*engine, lines, data, grey.width, bottom - top, engines->options);
            }
            job->bandLines[band] = observationsOf(std::move(lines), top, grey.width, grey.height);
          }
          engines->release(std::move(engine));
        }
        if (!error.empty()) {
          std::lock_guard lock(job->mutex);
          if (job->error.empty()) job->error = error;
        }
        // The caller may drop the provider as soon as it has its answer: let go of the engines
        // first so they are freed with the provider, not later on this thread.
        engines.reset();
        if (--job->remaining == 0) {
          if (!job->error.empty()) {
            job->completion(TextProcessingError::recognitionFailed(job->error));
            return;
          }
          std::vector<TextObservation> lines;
          for (auto& band : job->bandLines) std::move(band.begin(), band.end(), std::back_inserter(lines));
          job->completion(std::move(lines));
        }
      }, bandFailed);
    }
    engines.reset();
  }, [job](const std::string& what) {
    // Before the bands were handed out nobody else will answer.
    if (job->remaining == 0) job->completion(TextProcessingError::recognitionFailed(what));
  });
}

}  // namespace pictova
