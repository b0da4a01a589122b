/*
 * Computes a picture from pixel positions alone, so equal sizes give equal pictures, and writes it
 * as a PNG under a fixed name, replacing an earlier one in that folder.
 */
#include "TestPattern.h"

#include <fstream>

#include "image/ImageEncoders.h"
#include "image/PixelBuffer.h"

namespace pictova::testing {

std::filesystem::path writeTestPattern(const std::filesystem::path& folder, int width, int height) {
  auto pixels = PixelBuffer::create(width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      std::uint8_t* p = pixels->pixel(x, y);
      // At y = 0, x = 36 gives 252, which wraps to 1.
      p[0] = std::uint8_t((x * 7 + y) % 251);
      p[1] = std::uint8_t((y * 5 + x / 3) % 241);
      p[2] = std::uint8_t(((x / 8 + y / 8) % 2) ? 200 : 40);
      p[3] = 255;
    }
  const auto png = encodeInterlacedPNG(*pixels);
  const auto file = folder / "pattern.png";
  std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(png->data()), std::streamsize(png->size()));
  return file;
}

}  // namespace pictova::testing
