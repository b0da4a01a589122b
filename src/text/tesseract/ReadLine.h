#pragma once

#include <algorithm>
#include <string>
#include <vector>

namespace pictova {

// What the recogniser read, as the provider's passes work on it: lines of words of symbols, with
// pixel boxes in the coordinates of the grey image the recogniser was given (top-down).
struct PixelBox {
  int left = 0, top = 0, right = 0, bottom = 0;

  // The smallest box holding both.
  PixelBox unitedWith(const PixelBox& other) const {
    return {std::min(left, other.left), std::min(top, other.top), std::max(right, other.right),
            std::max(bottom, other.bottom)};
  }
};

struct ReadSymbol {
  std::string text;
  PixelBox box;
};

struct ReadWord {
  PixelBox box;
  std::vector<ReadSymbol> symbols;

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

}  // namespace pictova
