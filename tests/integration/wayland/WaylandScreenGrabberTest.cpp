// Copies of a wlroots compositor's output, beside grim's picture of the same screen: the same
// pixels, at scale 1 and 2.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "NestedSway.h"
#include "TestPattern.h"
#include "capture/wayland/WaylandScreenGrabber.h"
#include "image/ImageDecoder.h"
#include "support/TestEnvironment.h"

namespace pictova::testing {
namespace {

// Each scale gets its own nested sway showing a generated pattern. The grabber connects to that
// sway's socket, and its one output must report the expected geometry before anything is copied.
// The grab is then compared pixel by pixel with a PNG that grim writes into the fixture's scoped
// home. A separate test without the fixture covers a failed connection.
class WaylandScreenGrabberTest : public ::testing::TestWithParam<int> {
 protected:
  ScopedHome home;
};

TEST_P(WaylandScreenGrabberTest, TheOutputsCopyHasGrimsPixels) {
  const int scale = GetParam();
  const auto pattern = writeTestPattern(home.home(), 1280, 800);
  NestedSway sway(1280, 800, pattern, scale);
  ASSERT_TRUE(sway.ready()) << sway.error();

  std::string error;
  auto grabber = WaylandScreenGrabber::connect(sway.socket(), &error);
  ASSERT_TRUE(grabber) << error;
  ASSERT_EQ(grabber->outputs().size(), 1u);
  const WaylandOutput& output = grabber->outputs()[0];
  EXPECT_EQ(output.name, "X11-1");
  EXPECT_EQ(output.scale, scale);
  EXPECT_EQ(output.pixelWidth, 1280);
  EXPECT_EQ(output.pixelHeight, 800);
  // Scale changes only the logical size: at 2, the 1280x800 pixels become 640x400 logical units.
  EXPECT_EQ(output.logicalWidth, 1280 / scale);
  EXPECT_EQ(output.logicalHeight, 800 / scale);
  EXPECT_EQ(output.x, 0);
  EXPECT_EQ(output.y, 0);

  const auto copy = grabber->grab(0, &error);
  ASSERT_TRUE(copy) << error;
  ASSERT_EQ(copy->width(), 1280);
  ASSERT_EQ(copy->height(), 800);

  const auto grimFile = home.home() / "grim.png";
  ASSERT_EQ(sway.run("grim '" + grimFile.string() + "'"), 0);
  const auto grim = decodeImageFile(grimFile);
  ASSERT_TRUE(grim) << grim.message;
  const PixelBuffer& seen = grim.image->pixels;
  ASSERT_EQ(seen.width(), copy->width());
  ASSERT_EQ(seen.height(), copy->height());
  int different = 0;
  std::set<std::uint32_t> colours;
  for (int y = 0; y < seen.height(); ++y)
    for (int x = 0; x < seen.width(); ++x) {
      const std::uint8_t* a = copy->pixel(x, y);
      const std::uint8_t* b = seen.pixel(x, y);
      // Counts pixels, not channels, so a pixel wrong in several channels adds one. Alpha is
      // checked on the grabber's copy alone, which must be fully opaque.
      different += a[0] != b[0] || a[1] != b[1] || a[2] != b[2] || a[3] != 255;
      // Packs red, green and blue into 24 bits; the set stops growing at 1000, just enough for the
      // check below.
      if (colours.size() < 1000) colours.insert(std::uint32_t(a[0]) << 16 | std::uint32_t(a[1]) << 8 | a[2]);
    }
  EXPECT_EQ(different, 0);
  // Two blank pictures would also match, so equality counts only with this many distinct colours.
  EXPECT_GE(colours.size(), 1000u) << "the screen showed too little to compare";
}

INSTANTIATE_TEST_SUITE_P(Scales, WaylandScreenGrabberTest, ::testing::Values(1, 2));

TEST(WaylandScreenGrabber, WithoutACompositorItSaysSo) {
  std::string error;
  EXPECT_FALSE(WaylandScreenGrabber::connect("/nonexistent/wayland-9", &error));
  EXPECT_EQ(error, "no Wayland compositor to connect to");
}

}  // namespace
}  // namespace pictova::testing
