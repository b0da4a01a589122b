// The frame's shadow as the page draws it, beside the engine's own box-shadow of the same layers
// in the same page: the two pictures must agree to a few levels, with rounded and square
// corners, weak and strong shadows, and a tilted frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "EditorPageFixture.h"
#include "style/PageStyle.h"

namespace pictova::testing {
namespace {

struct ShadowCase {
  const char* name;
  int shadow;
  int radius;
  int tiltX, tiltY;
  int worstAllowed;  // levels; a tilted frame's edges are resampled differently by the two
};

class FrameShadowTest : public EditorPageTest {};

TEST_F(FrameShadowTest, ThePageDrawnShadowLooksLikeTheEnginesBoxShadow) {
  const ShadowCase cases[] = {
      {"default look", 25, 20, 15, 15, 12},
      {"strong shadow, square corners", 100, 0, 15, 15, 12},
      {"weak shadow, large corners", 5, 60, 15, 15, 12},
      {"tilted frame", 60, 12, 22, 9, 40},
  };
  const auto capture = patternCapture(360, 240);
  std::uint64_t revision = 1;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RenderProperties p;
    p.backgroundID = "custom";
    p.localBackgroundOption = "plain";
    p.localBackgroundPlain = "#d8e4f0";
    p.isWatermarkEnabled = false;
    p.shadowValue = c.shadow;
    p.borderRadiusValue = c.radius;
    p.tiltXValue = c.tiltX;
    p.tiltYValue = c.tiltY;
    const std::string css = buildStyleSheet(p, 360, 240, {});
    loadCapture(capture, 360, 240, revision++, {{"style", css}});
    settle();
    ASSERT_EQ(evaluate("document.querySelectorAll('.pv-frame-shadow canvas').length").get<int>(), 4);
    const auto drawn = page_->snapshot();
    ASSERT_TRUE(drawn);

    // The same layers left to the engine.
    evaluate("(() => { const box = document.querySelector('.image');"
             " document.querySelector('.pv-frame-shadow').style.display = 'none';"
             " box.style.boxShadow = getComputedStyle(box).getPropertyValue('--frame-shadow'); return true; })()");
    settle();
    const auto engine = page_->snapshot();
    ASSERT_TRUE(engine);
    // And no shadow at all, to know where there is one.
    evaluate("(() => { document.querySelector('.image').style.boxShadow = 'none'; return true; })()");
    settle();
    const auto plain = page_->snapshot();
    ASSERT_TRUE(plain);
    ASSERT_EQ(drawn->width, engine->width);
    ASSERT_EQ(drawn->height, engine->height);
    ASSERT_EQ(plain->width, engine->width);
    ASSERT_EQ(plain->height, engine->height);

    int worst = 0, off = 0, shaded = 0;
    for (int y = 0; y < drawn->height; ++y)
      for (int x = 0; x < drawn->width; ++x) {
        const auto difference = [](PageSnapshot::Pixel a, PageSnapshot::Pixel b) {
          return std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
        };
        const int d = difference(drawn->at(x, y), engine->at(x, y));
        worst = std::max(worst, d);
        off += d > 4;
        shaded += difference(engine->at(x, y), plain->at(x, y)) > 4;
      }
    EXPECT_GT(shaded, 1000) << "the engine drew no shadow to compare with";
    EXPECT_LE(worst, c.worstAllowed);
    EXPECT_LT(off, drawn->width * drawn->height / 500) << off << " pixels differ by more than 4 levels";

    evaluate("(() => { document.querySelector('.pv-frame-shadow').style.display = '';"
             " document.querySelector('.image').style.boxShadow = ''; return true; })()");
  }
}

}  // namespace
}  // namespace pictova::testing
