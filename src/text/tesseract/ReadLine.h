#pragma once

#include <algorithm>
#include <string>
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

}  // namespace pictova
