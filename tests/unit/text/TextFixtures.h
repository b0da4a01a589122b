#pragma once

#include <gtest/gtest.h>

#include <string>
#include <cmath>
#include <unicode/utf8.h>
#include <vector>

#include "text/TextObservation.h"

namespace pictova::testing {

// A line whose characters sit in a row of 10-pixel cells of a 1000 x 100 bitmap: character i
// (counted in code points) spans x = 10 i to 10 i + 8, y = 40 to 60 (origin bottom-left).
// Spaces get no box, as with a real recogniser.
inline TextObservation cellLine(const std::string& text, double cell = 10, double bitmapWidth = 1000,
                                double bitmapHeight = 100) {
  std::vector<RecognizedCharacter> characters;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  int32_t length = int32_t(text.size());
  int32_t index = 0;
  int position = 0;
  while (index < length) {
    int32_t start = index;
    UChar32 c = 0;
    U8_NEXT(bytes, index, length, c);
    if (c != ' ') {
      characters.push_back({std::size_t(start), std::size_t(index),
                            {cell * position / bitmapWidth, 40 / bitmapHeight, (cell - 2) / bitmapWidth,
                             20 / bitmapHeight}});
    }
    ++position;
  }
  TextObservation observation;
  observation.candidates.emplace_back(text, std::move(characters));
  return observation;
}

// The code-point range a cell rectangle (in pixels of the 1000 x 100 bitmap) covers in the line.
inline std::string cellText(const std::string& text, double x, double width, double cell = 10) {
  std::u32string wide;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  int32_t length = int32_t(text.size());
  int32_t index = 0;
  while (index < length) {
    UChar32 c = 0;
    U8_NEXT(bytes, index, length, c);
    wide.push_back(char32_t(c));
  }
  auto first = std::size_t(x / cell + 0.5);
  auto last = std::size_t((x + width + 2) / cell + 0.5);  // one past
  std::string out;
  for (std::size_t i = first; i < last && i < wide.size(); ++i) {
    char buffer[4];
    int32_t n = 0;
    U8_APPEND_UNSAFE(reinterpret_cast<std::uint8_t*>(buffer), n, UChar32(wide[i]));
    out.append(buffer, std::size_t(n));
  }
  return out;
}

inline ::testing::AssertionResult rectNear(const TextRect& actual, const TextRect& expected, double tolerance = 1e-6) {
  if (std::abs(actual.x - expected.x) <= tolerance && std::abs(actual.y - expected.y) <= tolerance &&
      std::abs(actual.width - expected.width) <= tolerance && std::abs(actual.height - expected.height) <= tolerance) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << "(" << actual.x << ", " << actual.y << ", " << actual.width << ", "
                                       << actual.height << ") is not (" << expected.x << ", " << expected.y << ", "
                                       << expected.width << ", " << expected.height << ")";
}

}  // namespace pictova::testing
