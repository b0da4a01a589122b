/*
 * Turns four-byte bitmap pixels into single grey bytes, then works on those bytes alone to rescale
 * a picture, split it into bands or tell its background. The factories share greyOf, so full-size
 * and halved pictures use the same weights and rounding. Picture sizes are set before the pixels
 * are allocated, because row() finds a row from width. Row numbers count from the top of the grey
 * picture, so after ofRows row 0 is the bitmap's row top.
 */
#include "text/tesseract/GreyImage.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "image/PixelBuffer.h"

namespace pictova {

namespace {

// Luminance with transparency laid over white (transparent window corners read as paper).
std::uint8_t greyOf(const std::uint8_t* p) {
  // The weights add up to 1000, so white stays 255; the 500 rounds to nearest instead of down.
  unsigned luminance = (p[0] * 299u + p[1] * 587u + p[2] * 114u + 500u) / 1000u;
  unsigned alpha = p[3];
  // Fully transparent gives 255 whatever the colour; black at alpha 128 gives (0 + 255 * 127 +
  // 127) / 255 = 127.
  return static_cast<std::uint8_t>((luminance * alpha + 255u * (255u - alpha) + 127u) / 255u);
}

// How much is drawn on each row: the number of strong steps between neighbouring pixels.
std::vector<int> rowActivity(const GreyImage& grey) {
  std::vector<int> activity(grey.height, 0);
  for (int y = 0; y < grey.height; ++y) {
    const std::uint8_t* row = grey.row(y);
    int steps = 0;
    // Only differences along the row count, so an evenly filled row scores 0 even when it is dark,
    // just like blank paper.
    for (int x = 1; x < grey.width; ++x) steps += std::abs(int(row[x]) - int(row[x - 1])) > 32;
    activity[y] = steps;
  }
  return activity;
}

}  // namespace

GreyImage GreyImage::ofRows(const PixelBuffer& bitmap, int top, int bottom) {
  GreyImage grey;
  top = std::clamp(top, 0, bitmap.height());
  // Clamped against the already clamped top, so a reversed or outside range gives a picture of
  // height 0, not a negative size.
  bottom = std::clamp(bottom, top, bitmap.height());
  grey.width = bitmap.width();
  grey.height = bottom - top;
  grey.pixels.resize(static_cast<std::size_t>(grey.width) * grey.height);
  for (int y = 0; y < grey.height; ++y) {
    const std::uint8_t* source = bitmap.row(top + y);
    std::uint8_t* target = grey.row(y);
    for (int x = 0; x < grey.width; ++x) target[x] = greyOf(source + 4 * x);
  }
  return grey;
}

GreyImage GreyImage::ofRowsDarkOnLight(const PixelBuffer& bitmap, int top, int bottom) {
  GreyImage rows = ofRows(bitmap, top, bottom);
  if (rows.height > 0 && rows.hasDarkBackground(0, rows.height)) {
    for (auto& value : rows.pixels) value = std::uint8_t(255 - value);
  }
  return rows;
}

GreyImage GreyImage::of(const PixelBuffer& bitmap, bool halve) {
  if (!halve) return ofRows(bitmap, 0, bitmap.height());
  GreyImage grey;
  // Half size, each pixel the mean of a 2x2 block (a lone last row or column is averaged alone).
  grey.width = (bitmap.width() + 1) / 2;
  // Rounded up so that an odd last row is kept: 5 rows become 3, and the third reads row 4 twice,
  // which leaves its mean unchanged.
  grey.height = (bitmap.height() + 1) / 2;
  grey.pixels.resize(static_cast<std::size_t>(grey.width) * grey.height);
  for (int y = 0; y < grey.height; ++y) {
    int y0 = 2 * y;
    int y1 = std::min(y0 + 1, bitmap.height() - 1);
    std::uint8_t* target = grey.row(y);
    for (int x = 0; x < grey.width; ++x) {
      int x0 = 2 * x;
      int x1 = std::min(x0 + 1, bitmap.width() - 1);
      unsigned sum = greyOf(bitmap.pixel(x0, y0)) + greyOf(bitmap.pixel(x1, y0)) + greyOf(bitmap.pixel(x0, y1)) +
                     greyOf(bitmap.pixel(x1, y1));
      target[x] = static_cast<std::uint8_t>((sum + 2) / 4);
    }
  }
  return grey;
}

// Separable: rows first.
GreyImage GreyImage::resampled(double factor) const {
  const GreyImage& source = *this;
  GreyImage target;
  target.width = std::max(1, int(std::lround(source.width * factor)));
  target.height = std::max(1, int(std::lround(source.height * factor)));
  auto kernel = [](double t) {
    t = std::abs(t);
    if (t < 1) return 1.5 * t * t * t - 2.5 * t * t + 1;
    if (t < 2) return -0.5 * t * t * t + 2.5 * t * t - 4 * t + 2;
    return 0.0;
  };
  struct Taps {
    int first;
    float weight[4];
  };
  auto taps = [&](int targetSize, int sourceSize) {
    std::vector<Taps> list(targetSize);
    // Taken from the rounded size, not from factor, so the target spans the source exactly.
    double step = double(sourceSize) / targetSize;
    for (int i = 0; i < targetSize; ++i) {
      // Pixel centres are lined up, not corners. Doubling 10 pixels to 20 gives step 0.5, so
      // target 0 is centred at -0.25 and its taps start at -2; the passes clamp such indices to
      // the edge pixel.
      double centre = (i + 0.5) * step - 0.5;
      int first = int(std::floor(centre)) - 1;
      list[i].first = first;
      double sum = 0;
      for (int k = 0; k < 4; ++k) sum += list[i].weight[k] = float(kernel(centre - (first + k)));
      // Scaled to add up to 1, so that rounding in the weights does not shift the brightness of
      // flat areas.
      for (auto& w : list[i].weight) w = float(w / sum);
    }
    return list;
  };
  auto columns = taps(target.width, source.width);
  auto rows = taps(target.height, source.height);
  // Horizontal pass into floats, then vertical pass into bytes.
  std::vector<float> wide(static_cast<std::size_t>(target.width) * source.height);
  for (int y = 0; y < source.height; ++y) {
    const std::uint8_t* in = source.row(y);
    float* out = wide.data() + static_cast<std::size_t>(y) * target.width;
    for (int x = 0; x < target.width; ++x) {
      const Taps& t = columns[x];
      float value = 0;
      for (int k = 0; k < 4; ++k) value += t.weight[k] * in[std::clamp(t.first + k, 0, source.width - 1)];
      out[x] = value;
    }
  }
  target.pixels.resize(static_cast<std::size_t>(target.width) * target.height);
  for (int y = 0; y < target.height; ++y) {
    const Taps& t = rows[y];
    const float* in[4];
    for (int k = 0; k < 4; ++k) {
      in[k] = wide.data() + static_cast<std::size_t>(std::clamp(t.first + k, 0, source.height - 1)) * target.width;
    }
    std::uint8_t* out = target.row(y);
    for (int x = 0; x < target.width; ++x) {
      float value = t.weight[0] * in[0][x] + t.weight[1] * in[1][x] + t.weight[2] * in[2][x] + t.weight[3] * in[3][x];
      // The cubic's negative weights can overshoot at sharp edges; without the clamp such values
      // would wrap round in the byte.
      out[x] = std::uint8_t(std::clamp(std::lround(value), 0l, 255l));
    }
  }
  return target;
}

// In the middle of the widest blank gap close to each even split, so that a cut does not go
// through a line of text or the tails and underscores below it. Where there is no blank row near,
// the quietest row is taken.
std::vector<int> GreyImage::bandCuts(int bands) const {
  std::vector<int> cuts{0};
  constexpr int kShortestBand = 32;
  // A picture too short for this stays whole, so callers must go by the number of cuts returned,
  // not by bands.
  if (bands > 1 && height >= 2 * kShortestBand * bands) {
    auto activity = rowActivity(*this);
    // A third of a band, so neighbouring search windows stay apart: 1200 rows in 4 bands give
    // reach 100, and the first cut is sought in [200, 400).
    int reach = height / (3 * bands);
    for (int i = 1; i < bands; ++i) {
      int target = height * i / bands;
      int low = std::max(cuts.back() + kShortestBand, target - reach);
      int high = std::min(height - kShortestBand, target + reach);
      if (low >= high) continue;
      int best = -1, bestLength = 0, bestDistance = 0;
      for (int y = low; y < high;) {
        if (activity[y] != 0) {
          ++y;
          continue;
        }
        // The gap is measured beyond the window on both sides, so one that is only partly inside
        // competes with its full length; the clamp then brings its middle back into the window.
        int end = y;
        while (end < height && activity[end] == 0) ++end;
        int begin = y;
        while (begin > 0 && activity[begin - 1] == 0) --begin;
        int middle = std::clamp((begin + end) / 2, low, high - 1);
        int length = end - begin, distance = std::abs(middle - target);
        // Length comes first, and closeness to the even split only settles ties.
        if (length > bestLength || (length == bestLength && distance < bestDistance)) {
          best = middle;
          bestLength = length;
          bestDistance = distance;
        }
        y = end;
      }
      if (best < 0) {
        // Every row in the window has steps here; among equally quiet rows the one nearest the
        // even split wins.
        best = low;
        for (int y = low; y < high; ++y) {
          if (activity[y] < activity[best] || (activity[y] == activity[best] && std::abs(y - target) < std::abs(best - target))) best = y;
        }
      }
      cuts.push_back(best);
    }
  }
  cuts.push_back(height);
  return cuts;
}

// The rows must lie within the picture, as they are not clamped here.
bool GreyImage::hasDarkBackground(int top, int bottom) const {
  // The most common brightness decides: a page of light text on dark is mostly dark pixels.
  std::uint64_t dark = 0;
  std::uint64_t total = 0;
  // Every second row and column is enough for a majority, at a quarter of the reads.
  for (int y = top; y < bottom; y += 2) {
    const std::uint8_t* line = row(y);
    for (int x = 0; x < width; x += 2, ++total) dark += line[x] < 110;
  }
  // Exactly half dark counts as light, and so does an empty range.
  return total > 0 && dark * 2 > total;
}

}  // namespace pictova
