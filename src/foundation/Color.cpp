/*
 * Converts between colour text and Color. Parsing is lenient: markers are stripped and the rest is
 * scanned as one number, whereas isStrictHexColor accepts a single form, the one hexColorString
 * writes.
 */
#include "foundation/Color.h"

#include <cmath>
#include <cstdint>
#include <cstdio>

#include "foundation/Log.h"

namespace pictova {
namespace {

int hexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string stripMarkers(std::string_view text) {
  std::string out(text);
  for (const char* marker : {"0x", "#"}) {
    const std::string_view m(marker);
    for (auto pos = out.find(m); pos != std::string::npos; pos = out.find(m, pos)) out.erase(pos, m.size());
  }
  return out;
}

// Out-of-range components are clamped before scaling: 0.5 gives 127.5 and so 128, 1.2 gives 255.
unsigned channel(double component) {
  const double clamped = std::fmin(1.0, std::fmax(0.0, component));
  return static_cast<unsigned>(std::round(clamped * 255.0));
}

}  // namespace

std::optional<Color> parseHexColor(std::string_view text) {
  const std::string rest = stripMarkers(text);
  bool anyDigit = false;
  // One digit anywhere is enough to pass, even if the scan below stops before it: "zf" passes, the
  // scan ends at "z" and the result is black.
  for (char c : rest) anyDigit = anyDigit || hexDigitValue(c) >= 0;
  if (!anyDigit) {
    PLOG_ERROR("Unable to parse color?");
    return std::nullopt;
  }
  // Scan like strtoul from the start: leading blanks are skipped, then digits until the first
  // non-digit; the value saturates at 32 bits.
  std::size_t i = 0;
  while (i < rest.size() && (rest[i] == ' ' || rest[i] == '\t' || rest[i] == '\n')) ++i;
  std::uint64_t value = 0;
  for (; i < rest.size() && hexDigitValue(rest[i]) >= 0; ++i) {
    value = value * 16 + static_cast<unsigned>(hexDigitValue(rest[i]));
    // Capping at each step also keeps the next multiplication within 64 bits, however long the
    // text is. "123456789" ends at the cap and gives white.
    if (value > 0xFFFFFFFFull) value = 0xFFFFFFFFull;
  }
  const auto v = static_cast<std::uint32_t>(value);
  // "#FF8000" gives 255, 128, 0. Short forms are not expanded: "#FFF" is 0x000FFF, so red 0, green
  // 15, blue 255. Bits above 23 are ignored.
  return Color::fromBytes((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
}

std::string hexColorString(const Color& color) {
  // Clamping cannot give a NaN or infinite component a meaningful value, so the whole colour
  // becomes white.
  if (!std::isfinite(color.red) || !std::isfinite(color.green) || !std::isfinite(color.blue)) return "#FFFFFF";
  char buffer[8];
  std::snprintf(buffer, sizeof buffer, "#%02X%02X%02X", channel(color.red), channel(color.green), channel(color.blue));
  return buffer;
}

bool isStrictHexColor(std::string_view text) {
  if (text.size() != 7 || text[0] != '#') return false;
  for (char c : text.substr(1))
    if (hexDigitValue(c) < 0) return false;
  return true;
}

}  // namespace pictova
