#include "style/ImageSize.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <optional>

#include "foundation/NumberText.h"

namespace pictova {
namespace {

std::vector<std::string> splitDroppingEmpty(const std::string& text, char separator) {
  std::vector<std::string> pieces;
  std::size_t start = 0;
  while (start <= text.size()) {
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
  if (begin != end && *begin == '+') ++begin;
  long long value = 0;
  auto [ptr, error] = std::from_chars(begin, end, value);
  if (error != std::errc() || ptr != end || begin == end) return std::nullopt;
  return value;
}

// Two positive integers separated by `separator`, empty pieces dropped.
std::optional<std::pair<double, double>> readPair(const std::string& text, char separator) {
  const auto pieces = splitDroppingEmpty(text, separator);
  if (pieces.size() != 2) return std::nullopt;
  const auto p = readInteger(pieces[0]);
  const auto q = readInteger(pieces[1]);
  if (!p || !q) return std::nullopt;
  return std::make_pair(static_cast<double>(*p), static_cast<double>(*q));
}

bool isWhole(double value) { return value == std::floor(value); }

}  // namespace

ImageSize::ImageSize(int inset, int padding, const std::string& ratioValue, const std::string& watermarkText,
                     double W, double H, bool print) {
  if (!(W > 0)) W = 1;
  if (!(H > 0)) H = 1;
  effectiveWidth = std::min(MAX_EFFECTIVE_WIDTH, W);
  effectiveHeight = H * effectiveWidth / W;
  const double w0 = effectiveWidth + 2.0 * padding + 2.0 * inset;
  const double h0 = effectiveHeight + 2.0 * inset + 2.0 * padding + (watermarkText.empty() ? 0 : 25);

  auto natural = [&] {
    bgWidth = w0;
    bgHeight = h0;
    ratio = w0 / h0;
  };

  if (ratioValue == "auto") {
    natural();
  } else if (ratioValue.find(':') != std::string::npos) {
    double r = w0 / h0, num = w0, den = h0;
    if (auto pair = readPair(ratioValue, ':'); pair && pair->first > 0 && pair->second > 0) {
      num = pair->first;
      den = pair->second;
      r = num / den;
    }
    ratio = r;
    if (r == 1) {
      bgWidth = bgHeight = std::max(w0, h0);
    } else if (w0 / h0 > r) {
      int a = 0;
      for (int candidate = 0; candidate < 200; ++candidate) {
        if (isWhole((w0 + candidate) / num * den)) {
          a = candidate;
          break;
        }
      }
      bgWidth = w0 + a;
      bgHeight = bgWidth / r;
      diagnostics.push_back("ImageSize: widthAdjustment: " + formatDouble(a));
    } else {
      int a = 0;
      for (int candidate = 0; candidate < 200; ++candidate) {
        if (isWhole((h0 + candidate) * num / den)) {
          a = candidate;
          break;
        }
      }
      bgHeight = h0 + a;
      bgWidth = r * bgHeight;
      diagnostics.push_back("ImageSize: heightAdjustment: " + formatDouble(a));
    }
  } else if (ratioValue.find('x') != std::string::npos) {
    if (auto pair = readPair(ratioValue, 'x'); pair && pair->first > 0 && pair->second > 0) {
      bgWidth = pair->first;
      bgHeight = pair->second;
      ratio = bgWidth / bgHeight;
    } else {
      natural();
    }
  } else {
    natural();
  }

  const double actual = bgWidth / bgHeight;
  diagnostics.push_back("ImageSize: double check: ratioValue: " + ratioValue + " actual: " + formatDouble(actual) +
                        ", error: " + formatDouble(ratio - actual));
  if (!isWhole(bgWidth) || !isWhole(bgHeight)) {
    diagnostics.push_back("ImageSize: ⚠️ fraction size warning: width: " + formatDouble(bgWidth) + " x " +
                          formatDouble(bgHeight));
  }
  minWindowWidth = std::min(MAX_WINDOW_WIDTH, std::max(MIN_WINDOW_WIDTH, bgWidth + WIDTH_WINDOW_PADDING));
  minWindowHeight = std::min(MAX_WINDOW_HEIGHT, std::max(MIN_WINDOW_HEIGHT, bgHeight + HEIGHT_WINDOW_PADDING));

  if (print) {
    for (const auto& line : diagnostics) std::printf("%s\n", line.c_str());
    std::fflush(stdout);
  }
}

}  // namespace pictova
