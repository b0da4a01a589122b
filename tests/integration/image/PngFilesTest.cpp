/*
 * Writes a synthetic 200 by 100 picture at four scales and asks ImageMagick what it finds, so the
 * density, size and interlacing are judged by a reader independent of the writer. screenLike
 * supplies the pixels, writePNG the file, and identify the text that is then parsed.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "image/PngWriter.h"
#include "support/TestEnvironment.h"

namespace pictova {
namespace {

// Runs ImageMagick's identify on a file and returns what it printed.
std::string identify(const std::string& format, const std::filesystem::path& file) {
  // Error output is merged in, so a failed run shows up in the assertion message.
  const std::string command = "identify -units PixelsPerInch -format '" + format + "' '" + file.string() + "' 2>&1";
  std::string output;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe)) output += buffer;
    ::pclose(pipe);
  }
  return output;
}

PixelBuffer screenLike(int width, int height) {
  auto buffer = PixelBuffer::create(width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      std::uint8_t* p = buffer->pixel(x, y);
      // Dark blocks, 4 of 7 columns by 8 of 12 rows, keep 10 pixels clear at the sides.
      const bool text = (y % 12 < 8) && (x % 7 < 4) && x > 10 && x < width - 10;
      p[0] = text ? 30 : 240;
      p[1] = text ? 30 : static_cast<std::uint8_t>(200 + y % 40);
      p[2] = text ? 40 : 250;
      p[3] = 255;
    }
  return std::move(*buffer);
}

TEST(CapturePNGFile, DensityReadsBackInImageMagick) {
  testing::ScopedHome home;
  struct Case {
    double scale;
    int dpi;
  };
  // Density is 72 times the scale, so 1.5 gives 108, but 0.5 still expects 72, not 36.
  for (const Case c : {Case{2.0, 144}, Case{1.0, 72}, Case{1.5, 108}, Case{0.5, 72}}) {
    const auto file = home.home() / ("capture-" + std::to_string(c.dpi) + ".png");
    ASSERT_TRUE(writePNG(screenLike(200, 100), c.scale, file));
    const std::string text = identify("%x %y %w %h", file);
    double x = 0, y = 0;
    int w = 0, h = 0;
    ASSERT_EQ(std::sscanf(text.c_str(), "%lf %lf %d %d", &x, &y, &w, &h), 4) << text;
    // pHYs is stored in pixels per metre, so 144 dpi reads back as 143.99.
    EXPECT_EQ(std::lround(x), c.dpi) << text;
    EXPECT_EQ(std::lround(y), c.dpi) << text;
    EXPECT_EQ(w, 200);
    EXPECT_EQ(h, 100);
    EXPECT_EQ(identify("%[interlace]", file), "None");
  }
}

}  // namespace
}  // namespace pictova
