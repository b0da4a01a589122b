/*
 * Turns doubles into text with std::to_chars, which without a precision gives the shortest digits
 * that read back exactly.
 */
#include "foundation/NumberText.h"

#include <charconv>
#include <cmath>

namespace pictova {

std::string formatDouble(double value) {
  if (std::isnan(value)) return "nan";
  if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
  if (value == 0) return std::signbit(value) ? "-0.0" : "0.0";

  const double magnitude = std::fabs(value);
  // 1e16 and 0.00001 take an exponent, while 0.0001 is still written out in full.
  const bool scientific = magnitude >= 1e16 || magnitude < 1e-4;
  char buffer[64];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value,
                              scientific ? std::chars_format::scientific : std::chars_format::fixed);
  std::string text(buffer, result.ptr);
  if (scientific) {
    // to_chars writes "1e+16" and "1.5e-05"; keep the mantissa as it is.
    return text;
  }
  // Fixed notation writes 4.0 as "4", so the fraction is added here.
  if (text.find('.') == std::string::npos) text += ".0";
  return text;
}

std::string formatElapsed(double seconds) {
  return formatDouble(seconds) + "s";
}

}  // namespace pictova
