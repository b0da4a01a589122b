#include "image/FrameAnalysis.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include <fmt/format.h>

#include "foundation/Log.h"
#include "foundation/NumberText.h"

namespace pictova {
namespace {

using Clock = std::chrono::steady_clock;

std::uint32_t packed(const std::uint8_t* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

std::string keyText(std::uint32_t rgba) { return fmt::format("#{:08X}", rgba); }

// |p - c| <= 0.1 x c on every channel, the tolerance relative to the stored colour c. In whole
// numbers this is 10 |p - c| <= c, which is exactly what the decimal comparison gives for
// channel values from 0 to 255.
bool similarToStored(const std::uint8_t* p, const std::uint8_t* c) {
  for (int i = 0; i < 4; ++i) {
    const int difference = p[i] > c[i] ? p[i] - c[i] : c[i] - p[i];
    if (10 * difference > c[i]) return false;
  }
  return true;
}

// |b - p| <= 0.05 x p on every channel, the tolerance relative to the pixel's own value.
bool matchesFrame(const std::uint8_t* p, const std::uint8_t* b) {
  for (int i = 0; i < 4; ++i) {
    const int difference = p[i] > b[i] ? p[i] - b[i] : b[i] - p[i];
    if (20 * difference > p[i]) return false;
  }
  return true;
}

bool columnMatches(const PixelBuffer& pixels, int x, const std::uint8_t* b) {
  for (int y = 0; y < pixels.height(); ++y)
    if (!matchesFrame(pixels.pixel(x, y), b)) return false;
  return true;
}

bool rowMatches(const PixelBuffer& pixels, int y, const std::uint8_t* b) {
  const std::uint8_t* p = pixels.row(y);
  for (int x = 0; x < pixels.width(); ++x, p += 4)
    if (!matchesFrame(p, b)) return false;
  return true;
}

struct SeenColor {
  std::uint32_t key;
  std::uint8_t rgba[4];
};

}  // namespace

std::string EdgeInsets::description() const {
  return "EdgeInsets(top: " + formatDouble(top) + ", left: " + formatDouble(left) + ", bottom: " +
         formatDouble(bottom) + ", right: " + formatDouble(right) + ")";
}

EdgeInsets measureInsets(const PixelBuffer& pixels, const std::uint8_t b[4]) {
  EdgeInsets insets;
  const int width = pixels.width();
  const int height = pixels.height();
  for (int x = 0; x < width; ++x)
    if (!columnMatches(pixels, x, b)) {
      insets.left = x;
      break;
    }
  for (int x = width - 1; x >= 0; --x)
    if (!columnMatches(pixels, x, b)) {
      insets.right = width - x;
      break;
    }
  for (int y = 0; y < height; ++y)
    if (!rowMatches(pixels, y, b)) {
      insets.top = y;
      break;
    }
  for (int y = height - 1; y >= 0; --y)
    if (!rowMatches(pixels, y, b)) {
      insets.bottom = height - y;
      break;
    }
  return insets;
}

BorderAnalysis analyseFrame(const PixelBuffer& pixels) {
  BorderAnalysis result;
  if (pixels.empty()) return result;
  const int width = pixels.width();
  const int height = pixels.height();

  if (pixels.pixel(0, 0)[3] == 0 && pixels.pixel(width - 1, 0)[3] == 0 && pixels.pixel(0, height - 1)[3] == 0 &&
      pixels.pixel(width - 1, height - 1)[3] == 0) {
    result.isWindowCapture = true;
    return result;
  }

  // Census over the frame: top, right, bottom, left (corners twice).
  std::unordered_map<std::uint32_t, std::size_t> countIndex;  // key -> index into seen/counts
  std::vector<SeenColor> seen;
  std::vector<std::size_t> counts;
  auto visit = [&](const std::uint8_t* p) {
    const std::uint32_t key = packed(p);
    if (auto found = countIndex.find(key); found != countIndex.end()) {
      // Its own key counts once, and a similar seen colour once more. The pixel's own colour is
      // one of the similar ones, and which of several gets the count is ours to choose: itself.
      counts[found->second] += 2;
      return;
    }
    for (std::size_t i = 0; i < seen.size(); ++i) {
      if (similarToStored(p, seen[i].rgba)) {
        ++counts[i];
        return;
      }
    }
    countIndex.emplace(key, seen.size());
    seen.push_back({key, {p[0], p[1], p[2], p[3]}});
    counts.push_back(1);
  };
  for (int x = 0; x < width; ++x) visit(pixels.pixel(x, 0));
  for (int y = 0; y < height; ++y) visit(pixels.pixel(width - 1, y));
  for (int x = 0; x < width; ++x) visit(pixels.pixel(x, height - 1));
  for (int y = 0; y < height; ++y) visit(pixels.pixel(0, y));

  std::vector<std::size_t> order(seen.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return counts[a] > counts[b]; });

  const std::size_t top = order[0];
  const bool dominant = order.size() == 1 || counts[top] / counts[order[1]] > 9;
  result.borderColor = keyText(seen[top].key);
  result.hasPrimaryBorder = dominant;
  if (dominant) {
    result.edgeInsets = measureInsets(pixels, seen[top].rgba);
    PLOG_DEBUG("edge: {}", result.edgeInsets.description());
  }
  return result;
}

BorderAnalysis getBorderColor(const PixelBuffer& pixels, double pointWidth, double pointHeight) {
  if (pointWidth * pointHeight > kBorderAnalysisMaxArea) {
    PLOG_DEBUG("skip border color for image [{}:{}]", formatDouble(pointWidth), formatDouble(pointHeight));
    return {};
  }
  // The buffer is already 8-bit straight RGBA, top row first: there is nothing to render, but the
  // line stays so the preparation cost can be followed per capture.
  const auto start = Clock::now();
  const bool hasBitmap = !pixels.empty();
  PLOG_DEBUG("Time elapsed for [{}:{}] image init: {}s.", formatDouble(pointWidth), formatDouble(pointHeight),
             formatDouble(std::chrono::duration<double>(Clock::now() - start).count()));
  if (!hasBitmap) return {};
  return analyseFrame(pixels);
}

BorderAnalysis getBorderColor(const DecodedImage& image) {
  return getBorderColor(image.pixels, image.pointWidth, image.pointHeight);
}

}  // namespace pictova
