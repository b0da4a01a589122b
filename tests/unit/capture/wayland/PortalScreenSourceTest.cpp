// How the portal's one picture of the whole layout becomes the screens of the overlay.
#include <gtest/gtest.h>

#include "capture/wayland/PortalScreenSource.h"

namespace pictova {
namespace {

// A picture whose every pixel tells where it is.
PixelBuffer numbered(int width, int height) {
  auto picture = PixelBuffer::create(width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      std::uint8_t* p = picture->pixel(x, y);
      p[0] = std::uint8_t(x);
      p[1] = std::uint8_t(y);
      p[2] = std::uint8_t(x >> 8 | (y >> 8) << 4);
      p[3] = 255;
    }
  return std::move(*picture);
}

// The colour the screen copy holds at a pixel of its own (B, G, R, X).
std::array<int, 3> at(const WaylandScreenCopy& copy, int x, int y) {
  const std::uint8_t* p = copy.pixels->row(y) + std::size_t(x) * 4;
  return {p[2], p[1], p[0]};
}

TEST(PortalScreenSourceTest, TheLayoutsPictureIsCutIntoItsMonitorsAtThePicturesScale) {
  // Two monitors side by side, 400x300 and 200x150 points, in a picture made at 2x.
  const PixelBuffer picture = numbered(1200, 600);
  std::string error;
  const auto copies = cutLayoutPicture(picture, {{"left", {0, 0, 400, 300}}, {"right", {400, 0, 200, 150}}}, &error);
  ASSERT_EQ(copies.size(), 2u) << error;
  EXPECT_EQ(copies[0].name, "left");
  EXPECT_DOUBLE_EQ(copies[0].scale, 2);
  EXPECT_EQ(copies[0].pixels->width(), 800);
  EXPECT_EQ(copies[0].pixels->height(), 600);
  EXPECT_EQ(at(copies[0], 10, 20), (std::array<int, 3>{10, 20, 0}));
  EXPECT_EQ(copies[1].pixels->width(), 400);
  EXPECT_EQ(copies[1].pixels->height(), 300);
  // The right monitor's first pixel is the picture's 800th column.
  EXPECT_EQ(at(copies[1], 0, 5), (std::array<int, 3>{800 & 0xff, 5, 800 >> 8}));
  EXPECT_EQ(copies[1].pixels->area().x, 800);
}

TEST(PortalScreenSourceTest, AnAreaChosenInThePortalsDialogIsOneScreenAndNothingIsCutFromNothing) {
  std::string error;
  const auto chosen = cutLayoutPicture(numbered(300, 100), {{"only", {0, 0, 1280, 800}}}, &error);
  ASSERT_EQ(chosen.size(), 1u) << error;
  EXPECT_EQ(chosen[0].name, "portal");
  EXPECT_EQ(chosen[0].pixels->width(), 300);
  EXPECT_DOUBLE_EQ(chosen[0].logicalFrame.width, 300);

  EXPECT_TRUE(cutLayoutPicture(numbered(10, 10), {}, &error).empty());
  EXPECT_FALSE(error.empty());
}

}  // namespace
}  // namespace pictova
