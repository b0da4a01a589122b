#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace pictova {

// What the recogniser read, as the provider's passes work on it: lines of words of symbols, with
// pixel boxes in the coordinates of the grey image the recogniser was given (top-down).
struct PixelBox {
  int left = 0, top = 0, right = 0, bottom = 0;

  int width() const { return right - left; }
  int height() const { return bottom - top; }

  // The smallest box holding both.
  PixelBox unitedWith(const PixelBox& other) const {
    return {std::min(left, other.left), std::min(top, other.top), std::max(right, other.right),
            std::max(bottom, other.bottom)};
  }

  // Whether the centre of the other box lies in this one.
  bool holdsCentreOf(const PixelBox& other) const {
    const int cx = (other.left + other.right) / 2, cy = (other.top + other.bottom) / 2;
    return cx >= left && cx < right && cy >= top && cy < bottom;
  }
};

// A quote or an angle bracket: what parts a value from its neighbours in a line of compact JSON
// or a quoted address, where no space does. Quotes (straight, or curly as the recogniser often
// reads them) and angle brackets only: small text reads a full stop or a colon as "," or ";", a
// colon as "'", a key's "j", "J" or "l" as a bracket or a brace, and two of its letters now and
// then as a guillemet.
inline bool isSeparator(std::string_view text) {
  static constexpr std::array<std::string_view, 6> separators{"\"", "<", ">", "\u201C", "\u201D", "\u201E"};
  return std::find(separators.begin(), separators.end(), text) != separators.end();
}

struct ReadSymbol {
  std::string text;
  PixelBox box;
};

struct ReadWord {
  PixelBox box;
  std::vector<ReadSymbol> symbols;
  float confidence = 100;  // the recogniser's, 0 to 100

  std::string text() const {
    std::string joined;
    for (const auto& symbol : symbols) joined += symbol.text;
    return joined;
  }

  // The box made the smallest holding every symbol (symbols must not be empty).
  void fitBoxToSymbols() {
    box = symbols.front().box;
    for (const auto& symbol : symbols) box = box.unitedWith(symbol.box);
  }
  // Now and then the recogniser stretches one character's box far down or up into the next line
  // (an "m" of 16 px text 22 px high, the word's others 7 to 12): read again in that box, the
  // word is read with half a line of the next. A character more than twice as high as the
  // word's usual one (and two pixels) takes the rows of the other characters; the word's box is
  // fitted again.
  void trimStretchedSymbols() {
    if (symbols.size() < 3) return;
    std::vector<int> heights;
    for (const auto& symbol : symbols) heights.push_back(symbol.box.height());
    std::nth_element(heights.begin(), heights.begin() + std::ptrdiff_t(heights.size() / 2), heights.end());
    const int usual = heights[heights.size() / 2];
    auto stretched = [&](const ReadSymbol& symbol) { return symbol.box.height() > 2 * usual + 2; };
    if (std::none_of(symbols.begin(), symbols.end(), stretched)) return;
    int top = 0, bottom = 0;
    bool any = false;
    for (const auto& symbol : symbols) {
      if (stretched(symbol)) continue;
      top = any ? std::min(top, symbol.box.top) : symbol.box.top;
      bottom = any ? std::max(bottom, symbol.box.bottom) : symbol.box.bottom;
      any = true;
    }
    for (auto& symbol : symbols) {
      if (!stretched(symbol)) continue;
      symbol.box.top = std::max(symbol.box.top, top);
      symbol.box.bottom = std::min(symbol.box.bottom, bottom);
    }
    fitBoxToSymbols();
  }
};

struct ReadLine {
  std::vector<ReadWord> words;
};

// What is left of the words when the symbols whose centre lies in the region are taken out (a
// new reading takes their place): the runs of symbols on either side, each a word with its box
// fitted. The symbols are moved out of the words given.
inline std::vector<ReadWord> wordsOutside(std::vector<ReadWord>& words, const PixelBox& region) {
  std::vector<ReadWord> kept;
  for (auto& word : words) {
    ReadWord run;
    auto keep = [&] {
      if (run.symbols.empty()) return;
      run.fitBoxToSymbols();
      kept.push_back(std::move(run));
      run = {};
    };
    for (auto& symbol : word.symbols) {
      if (region.holdsCentreOf(symbol.box)) {
        keep();
      } else {
        run.symbols.push_back(std::move(symbol));
      }
    }
    keep();
  }
  return kept;
}

// The symbols of the lines whose centre lies in the region, copied: the runs of each word, each a
// word with its box fitted (what wordsOutside takes out).
inline std::vector<ReadWord> wordsInside(const std::vector<ReadLine>& lines, const PixelBox& region) {
  std::vector<ReadWord> inside;
  for (const auto& line : lines) {
    for (const auto& word : line.words) {
      ReadWord run;
      for (const auto& symbol : word.symbols) {
        if (region.holdsCentreOf(symbol.box)) run.symbols.push_back(symbol);
      }
      if (run.symbols.empty()) continue;
      run.fitBoxToSymbols();
      inside.push_back(std::move(run));
    }
  }
  return inside;
}

}  // namespace pictova
