#include "text/tesseract/LineSpacing.h"

#include <cctype>
#include <cmath>
#include <cstddef>
#include <string_view>

namespace pictova {

namespace {

LineSpacing spacingOf(const std::vector<ReadWord>& words) {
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
  LineSpacing spacing;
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

bool isDigits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); });
}

}  // namespace

std::vector<LineSpacing> lineSpacings(const std::vector<ReadLine>& lines) {
  auto heightOf = [](const ReadLine& line) {
    std::vector<int> heights;
    for (const auto& word : line.words) heights.push_back(word.box.bottom - word.box.top);
    if (heights.empty()) return 0;
    std::nth_element(heights.begin(), heights.begin() + std::ptrdiff_t(heights.size() / 2), heights.end());
    return heights[heights.size() / 2];
  };
  std::vector<LineSpacing> spacings;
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

std::vector<bool> spacesBetweenWords(const ReadLine& line, const LineSpacing& spacing) {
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
    if (isDigits(line.words[i - 1].text()) && isDigits(line.words[i].text())) {
      spaces.push_back(gap >= 2 && gap * 4 >= height);
      continue;
    }
    spaces.push_back(!(gap * 8 < height || gap <= spacing.widestLetterGap(height)));
  }
  return spaces;
}

}  // namespace pictova
