/*
 * Works out the canvas for one image in a single constructor pass. The image is first capped in
 * width, then padding, inset and watermark are added to give the natural canvas, which the ratio
 * value may widen, heighten or replace. A canvas that does not fit falls back to the natural one,
 * and the window limits are clamped last because they depend on the final canvas.
 */
#include "style/ImageSize.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>

#include "foundation/NumberText.h"
#include "style/RatioValue.h"

namespace pictova {
namespace {

// Two positive integers separated by `separator`, as doubles.
std::optional<std::pair<double, double>> readPositivePair(const std::string& text, char separator) {
  const auto pair = readRatioPair(text, separator);
  if (!pair || pair->first <= 0 || pair->second <= 0) return std::nullopt;
  return std::make_pair(static_cast<double>(pair->first), static_cast<double>(pair->second));
}

bool isWhole(double value) { return value == std::floor(value); }

}  // namespace

ImageSize::ImageSize(int inset, int padding, const std::string& ratioValue, const std::string& watermarkText,
                     double W, double H, bool print) {
  // Written as a negated test so that NaN is replaced along with zero and negative sizes; the
  // divisions below need positive sides.
  if (!(W > 0)) W = 1;
  if (!(H > 0)) H = 1;
  effectiveWidth = std::min(MAX_EFFECTIVE_WIDTH, W);
  effectiveHeight = H * effectiveWidth / W;
  const double w0 = effectiveWidth + 2.0 * padding + 2.0 * inset;
  // The 25 points match the watermark rule in the style sheet, a 10px top margin plus a 15px line,
  // so both must change together.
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
    if (auto pair = readPositivePair(ratioValue, ':')) {
      num = pair->first;
      den = pair->second;
      r = num / den;
    }
    ratio = r;
    if (r == 1) {
      bgWidth = bgHeight = std::max(w0, h0);
    } else if (w0 / h0 > r) {
      int a = 0;
      // Looks for the smallest widening that gives a whole height. With w0 = 1000, h0 = 400 and
      // 16:9, 1000 gives 562.5 but 1008 gives 567, so a = 8. When none of the 200 candidates fits,
      // a stays 0 and the fraction warning below reports it.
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
    if (auto pair = readPositivePair(ratioValue, 'x')) {
      bgWidth = pair->first;
      bgHeight = pair->second;
      ratio = bgWidth / bgHeight;
    } else {
      natural();
    }
  } else {
    natural();
  }

  // A ratio or size that asks for more than the page and the encoders can hold is not followed.
  if (!canvasFits(bgWidth, bgHeight) && (bgWidth > w0 || bgHeight > h0)) {
    // Reached only when the choice enlarges a side beyond the natural canvas; a natural canvas
    // that is itself too large is kept, as there is nothing else to fall back to.
    diagnostics.push_back("ImageSize: canvas " + formatDouble(bgWidth) + " x " + formatDouble(bgHeight) +
                          " is larger than the page can hold; the natural size is used");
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
