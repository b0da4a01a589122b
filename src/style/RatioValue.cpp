/*
 * Checks the ratio text typed by the user and reads it as two integers. ratioValueProblem picks
 * the form by separator, looking for a colon before an x, lets readRatioPair split and parse the
 * text, then applies the limit of that form: aspect for a proportion, side length for a size.
 */
#include "style/RatioValue.h"

#include <algorithm>
#include <charconv>
#include <vector>

namespace pictova {
namespace {

std::vector<std::string> splitDroppingEmpty(const std::string& text, char separator) {
  std::vector<std::string> pieces;
  std::size_t start = 0;
  while (start <= text.size()) {
    // Without a further separator, find gives npos, which is cut to the text's length; the last
    // piece is taken and start then passes the end, which stops the loop.
    const std::size_t end = std::min(text.find(separator, start), text.size());
    if (end > start) pieces.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return pieces;
}

// A decimal integer with an optional sign and nothing else.
std::optional<long long> readInteger(const std::string& text) {
  const char* begin = text.data();
  const char* end = text.data() + text.size();
  // from_chars accepts a minus sign but not a plus, so the plus is skipped here.
  if (begin != end && *begin == '+') ++begin;
  long long value = 0;
  auto [ptr, error] = std::from_chars(begin, end, value);
  // Requiring ptr to reach the end refuses "16a"; a number too large for long long comes back as
  // an error.
  if (error != std::errc() || ptr != end || begin == end) return std::nullopt;
  return value;
}

// Converted to int first so that the message says 8192 without decimals.
const std::string kSide = std::to_string(static_cast<int>(kMaxCanvasSide));

}  // namespace

std::optional<std::pair<long long, long long>> readRatioPair(const std::string& text, char separator) {
  const auto pieces = splitDroppingEmpty(text, separator);
  if (pieces.size() != 2) return std::nullopt;
  const auto p = readInteger(pieces[0]);
  const auto q = readInteger(pieces[1]);
  if (!p || !q) return std::nullopt;
  return std::make_pair(*p, *q);
}

bool canvasFits(double width, double height) {
  return width > 0 && height > 0 && width <= kMaxCanvasSide && height <= kMaxCanvasSide;
}

std::optional<std::string> ratioValueProblem(const std::string& text) {
  if (text.empty() || text == "auto") return std::nullopt;
  if (text.find(':') != std::string::npos) {
    const auto pair = readRatioPair(text, ':');
    if (!pair) return "Type a ratio as two whole numbers, such as 16:9.";
    const auto [w, h] = *pair;
    if (w <= 0 || h <= 0) return "Both numbers of a ratio must be above 0.";
    const double aspect = static_cast<double>(w) / static_cast<double>(h);
    // 16:1 gives exactly 16 and passes; 33:2 gives 16.5 and is too wide; 1:17 is too tall through
    // the inverse.
    if (aspect > kMaxCanvasAspect || 1 / aspect > kMaxCanvasAspect) {
      return "The ratio " + text + " is too " + (aspect > 1 ? "wide" : "tall") + ": one side can be at most " +
             std::to_string(kMaxCanvasAspect) + " times the other.";
    }
    return std::nullopt;
  }
  if (text.find('x') != std::string::npos) {
    const auto pair = readRatioPair(text, 'x');
    if (!pair) return "Type a size as two whole numbers, such as 1920x1080.";
    const auto [w, h] = *pair;
    if (w <= 0 || h <= 0) return "Width and height must be above 0.";
    if (!canvasFits(static_cast<double>(w), static_cast<double>(h))) {
      return "The size " + text + " is too large: a picture can be at most " + kSide + " x " + kSide + " points.";
    }
    return std::nullopt;
  }
  return "Type auto, a ratio such as 16:9, or a size such as 1920x1080.";
}

}  // namespace pictova
