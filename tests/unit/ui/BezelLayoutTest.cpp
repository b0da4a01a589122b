#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "ui/BezelLayout.h"
#include "ui/OpacityFade.h"

namespace pictova {
namespace {

const BezelRect kBounds{0, 0, 200, 200};
constexpr double kBottomMargin = 20;

// A stand-in for a font: glyphs 0.55 em wide, lines 1.25 em high, wrapped by characters.
struct FakeMeasure {
  std::size_t characters;
  std::vector<double>* sizesTried = nullptr;
  double operator()(double size, double width) const {
    if (sizesTried) sizesTried->push_back(size);
    const double perLine = std::max(1.0, std::floor(width / (size * 0.55)));
    return std::ceil(static_cast<double>(characters) / perLine) * size * 1.25;
  }
};

TEST(BezelLayoutTest, MessageShrinksAPointAtATimeAndStopsAtThirteen) {
  struct Case {
    std::size_t characters;
    double expectedSize;
    std::vector<double> expectedTries;
  };
  // 168 points of line: 16 glyphs at 18 pt, 17 at 17, 19 at 16, 20 at 15, 21 at 14, 23 at 13.
  // The height limit is 76 points: three lines at 18 (67.5) fit, four need to get down to 15 (75).
  const Case cases[] = {
      {12, 18, {18}},
      {48, 18, {18}},
      {49, 17, {18, 17}},
      {76, 15, {18, 17, 16, 15}},
      {92, 13, {18, 17, 16, 15, 14, 13}},
      {400, 13, {18, 17, 16, 15, 14, 13}},  // never below 13; the rest is cut when drawn
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.characters);
    std::vector<double> tried;
    const BezelLayout layout = layoutBezel(kBounds, 18, kBottomMargin, std::nullopt, FakeMeasure{c.characters, &tried});
    EXPECT_EQ(layout.fontSize, c.expectedSize);
    EXPECT_EQ(tried, c.expectedTries);
    EXPECT_LE(layout.textRect.height, 76);
    EXPECT_EQ(layout.textRect.maxY(), 200 - kBottomMargin);
    EXPECT_EQ(layout.textRect.x, 16);
    EXPECT_EQ(layout.textRect.width, 168);
    EXPECT_FALSE(layout.iconRect);
  }
}

TEST(BezelLayoutTest, HeightsAreRoundedUpBeforeTheyAreCompared) {
  // 75.2 rounds up to 76, which fits exactly; 76.01 rounds up to 77, which does not.
  EXPECT_EQ(layoutBezel(kBounds, 18, kBottomMargin, std::nullopt, [](double, double) { return 75.2; }).fontSize, 18);
  const BezelLayout over = layoutBezel(kBounds, 18, kBottomMargin, std::nullopt, [](double size, double) {
    return size > 16 ? 76.01 : 40.0;
  });
  EXPECT_EQ(over.fontSize, 16);
  EXPECT_EQ(over.textRect, (BezelRect{16, 140, 168, 40}));
}

TEST(BezelLayoutTest, IconKeepsItsSizeWhenItFitsAndIsScaledWithItsAspectOtherwise) {
  struct Case {
    BezelExtent icon;
    double textHeight;
    BezelRect expected;
  };
  // One line of 22 points: the icon area is 16..184 wide and 12..150 high (138), the icon at
  // most 112 wide. Three lines (66 points) leave 12..106 (94).
  const Case cases[] = {
      {{64, 64}, 22, {68, 49, 64, 64}},            // drawn at its own size, centred
      {{112, 138}, 22, {44, 12, 112, 138}},        // exactly at both limits
      {{256, 128}, 22, {44, 53, 112, 56}},         // too wide: by width
      {{100, 300}, 22, {100 - 46.0 / 2, 12, 46, 138}},  // too high: by height
      {{130, 120}, 66, {100 - 101.83333333333333 / 2, 12, 101.83333333333333, 94}},  // both over, height the most
      {{300, 100}, 66, {44, 59 - 37.333333333333336 / 2, 112, 37.333333333333336}},  // both over, width the most
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.icon.width << "x" << c.icon.height);
    const BezelLayout layout =
        layoutBezel(kBounds, 18, kBottomMargin, c.icon, [&](double, double) { return c.textHeight; });
    ASSERT_TRUE(layout.iconRect);
    EXPECT_NEAR(layout.iconRect->x, c.expected.x, 1e-9);
    EXPECT_NEAR(layout.iconRect->y, c.expected.y, 1e-9);
    EXPECT_NEAR(layout.iconRect->width, c.expected.width, 1e-9);
    EXPECT_NEAR(layout.iconRect->height, c.expected.height, 1e-9);
    EXPECT_NEAR(layout.iconRect->width / layout.iconRect->height, c.icon.width / c.icon.height, 1e-9);
  }
}

TEST(BezelLayoutTest, ScaledIconsStayInsideBothLimits) {
  // Where one side overshoots by more points but the other by a larger share, scaling by the
  // side with more points would leave the other sticking out.
  const BezelExtent limit{112, 50};
  for (const BezelExtent icon : {BezelExtent{130, 60}, BezelExtent{60, 130}, BezelExtent{500, 220}}) {
    const BezelExtent drawn = fitBezelIcon(icon, limit);
    EXPECT_LE(drawn.width, limit.width + 1e-9);
    EXPECT_LE(drawn.height, limit.height + 1e-9);
    EXPECT_TRUE(std::abs(drawn.width - limit.width) < 1e-9 || std::abs(drawn.height - limit.height) < 1e-9);
  }
  EXPECT_EQ(fitBezelIcon({0, 40}, limit), (BezelExtent{0, 0}));
  EXPECT_EQ(fitBezelIcon({40, 40}, {0, 0}), (BezelExtent{0, 0}));
}

TEST(BezelLayoutTest, FrameSitsAboveTheBottomMiddleOfTheMonitor) {
  EXPECT_EQ(bezelFrame(BezelRect{0, 0, 1920, 1080}), (BezelRect{860, 740, 200, 200}));
  EXPECT_EQ(bezelFrame(BezelRect{1920, 200, 1280, 1024}), (BezelRect{2460, 884, 200, 200}));
  EXPECT_EQ(bezelFrame(std::nullopt), (BezelRect{48, 48, 200, 200}));
}

TEST(OpacityFadeTest, RunsFromTheFirstFrameWithEasedEnds) {
  OpacityFade fade;
  fade.start(1.0, 0.0, 0.25);
  EXPECT_FALSE(fade.finished());
  EXPECT_EQ(fade.valueAt(50.0), 1.0);  // the first frame fixes the start
  EXPECT_NEAR(fade.valueAt(50.125), 0.5, 1e-9);
  EXPECT_GT(fade.valueAt(50.025), 0.9);  // slow at the start
  EXPECT_EQ(fade.valueAt(50.25), 0.0);
  EXPECT_TRUE(fade.finished());

  fade.start(fade.value(), 1.0, 0);  // no duration: at once
  EXPECT_TRUE(fade.finished());
  EXPECT_EQ(fade.value(), 1.0);
}

}  // namespace
}  // namespace pictova
