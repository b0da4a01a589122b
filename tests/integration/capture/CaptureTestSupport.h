#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

#include "image/PixelBuffer.h"

namespace pictova::testing {

// The colour tools/TestWindow.cpp paints at (x, y) of a --pattern window, as 0xRRGGBB.
inline std::uint32_t patternColor(int x, int y) {
  const unsigned r = (x * 7 + y * 3) & 0xff;
  const unsigned g = (y * 11 + x) & 0xff;
  const unsigned b = (x * 5 + y * 13 + 17) & 0xff;
  return (r << 16) | (g << 8) | b;
}

inline std::uint32_t rgbAt(const PixelBuffer& image, int x, int y) {
  const std::uint8_t* p = image.pixel(x, y);
  return (std::uint32_t{p[0]} << 16) | (std::uint32_t{p[1]} << 8) | p[2];
}

// How many pixels of the width x height area at (left, top) of image differ from the pattern as
// the window painted it from (patternX, patternY).
inline int pixelsOffPattern(const PixelBuffer& image, int left, int top, int width, int height, int patternX,
                            int patternY) {
  int wrong = 0;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      if (rgbAt(image, left + x, top + y) != patternColor(patternX + x, patternY + y)) ++wrong;
    }
  }
  return wrong;
}

struct PngFile {
  PixelBuffer pixels;
  std::optional<int> dpi;  // from the pHYs chunk
};

// Decodes a PNG and reads its density straight from the pHYs chunk.
std::optional<PngFile> readPngFile(const std::filesystem::path& file);

}  // namespace pictova::testing
