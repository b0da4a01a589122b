#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace pictova {

// An RGB colour with components from 0 to 1.
struct Color {
  double red = 0;
  double green = 0;
  double blue = 0;
  double alpha = 1;

  static Color fromBytes(unsigned r, unsigned g, unsigned b) { return {r / 255.0, g / 255.0, b / 255.0, 1}; }
  bool operator==(const Color&) const = default;
};

// Reads "#RRGGBB" (also "0xRRGGBB" or bare digits): every "0x" and "#" is dropped and the rest is
// scanned as a hexadecimal number; red is bits 16-23, green 8-15, blue 0-7. Text without any
// hexadecimal digit gives no colour and logs "Unable to parse color?".
std::optional<Color> parseHexColor(std::string_view text);

// "#RRGGBB" with upper-case digits, each component rounded half away from zero.
std::string hexColorString(const Color& color);

// True for exactly "#" followed by six hexadecimal digits; the only colour text allowed into a
// style sheet.
bool isStrictHexColor(std::string_view text);

}  // namespace pictova
