// How a Wayland screen's points map to its pixels, at whole and fractional scales.
#include <gtest/gtest.h>

#include <cmath>

#include "capture/wayland/WaylandScreenSource.h"

namespace pictova {
namespace {

TEST(WaylandScreenSourceTest, AnOutputsScaleIsTheFractionalScaleItsRoundedLogicalSizeComesFrom) {
  struct Case {
    int pixels, logical;
    double scale;
  };
  const Case cases[] = {
      {1280, 1280, 1.0}, {1280, 640, 2.0}, {1280, 853, 1.5}, {800, 533, 1.5},
      {1920, 1536, 1.25}, {2560, 1463, 1.75}, {1000, 0, 1.0},
      // Not a size any scale in 1/120 steps rounds to: the plain ratio.
      {1000, 3, 1000.0 / 3},
  };
  for (const auto& c : cases) EXPECT_NEAR(outputScale(c.pixels, c.logical), c.scale, 1e-9) << c.pixels << "/" << c.logical;
}

TEST(WaylandScreenSourceTest, PointsCoverThePixelsTheCompositorMappedThemFrom) {
  // A 1280x800 output at 150%, whose logical size sway rounds to 853x533 and maps the pointer by;
  // a second output to its right, at 2x.
  CaptureScreen fractional;
  fractional.frame = {0, 0, 853, 533};
  fractional.pixelFrame = {0, 0, 1280, 800};
  fractional.scale = 1.5;
  CaptureScreen doubled;
  doubled.frame = {853, 0, 640, 400};
  doubled.pixelFrame = {1706, 0, 1280, 800};
  doubled.scale = 2;
  struct Case {
    const CaptureScreen* screen;
    Rect local;
    PixelRect pixels;
  };
  // Pointer positions as the compositor gives them: pixel * points / pixels, in 1/256 of a point.
  const auto fixed = [](double v) { return std::floor(v * 256) / 256; };
  const Case cases[] = {
      {&fractional, {fixed(101 * 853.0 / 1280), fixed(103 * 533.0 / 800), fixed(401 * 853.0 / 1280) - fixed(101 * 853.0 / 1280),
                     fixed(303 * 533.0 / 800) - fixed(103 * 533.0 / 800)},
       {101, 103, 300, 200}},
      {&fractional, {0, 0, 853, 533}, {0, 0, 1280, 800}},
      // Past the screen's edge: cut at the screen.
      {&fractional, {800, 500, 100, 100}, {1200, 750, 80, 50}},
      {&doubled, {10.5, 20, 100, 50}, {1727, 40, 200, 100}},
      {&doubled, {-50, -50, 10, 10}, {0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    const PixelRect got = screenPixelsCovering(*c.screen, c.local);
    if (c.pixels.isEmpty()) {
      EXPECT_TRUE(got.isEmpty()) << c.local.x;
      continue;
    }
    EXPECT_EQ(got.x, c.pixels.x) << c.local.x;
    EXPECT_EQ(got.y, c.pixels.y) << c.local.y;
    EXPECT_EQ(got.width, c.pixels.width) << c.local.width;
    EXPECT_EQ(got.height, c.pixels.height) << c.local.height;
  }
}

}  // namespace
}  // namespace pictova
