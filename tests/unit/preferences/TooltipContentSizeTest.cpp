/*
 * Checks how large a tooltip becomes for a measured text height, with and without show-once
 * buttons, and how wide its text may run.
 */
#include <gtest/gtest.h>

#include "ui/preferences/TooltipContentSize.h"

namespace pictova {
namespace {

TEST(TooltipContentSizeTest, HeightFollowsTheTextBetweenTheLimits) {
  struct Case {
    const char* what;
    double textHeight;
    bool showOnce;
    double expected;
  };
  // With 10 of margin on each side, 40.2 + 20 = 60.2 rounds up to 61. The buttons add 36, giving
  // 97. The limits, 50 and 320, apply after margins and buttons.
  const Case cases[] = {
      {"one line is held up by the minimum", 17, false, 50},
      {"taller text plus margins, rounded up", 40.2, false, 61},
      {"a show-once tooltip has its buttons below", 40.2, true, 97},
      {"the buttons count toward the minimum", 5, true, 61},
      {"never above the largest", 400, false, 320},
      {"the buttons do not lift the largest", 300, true, 320},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto size = TooltipContentSize::forText(c.textHeight, c.showOnce, 300, 50);
    EXPECT_EQ(size.width, 300);
    EXPECT_EQ(size.height, c.expected);
  }
}

TEST(TooltipContentSizeTest, TextWrapsInsideTheMargins) {
  EXPECT_EQ(TooltipContentSize::textWidth(300), 280);
  // 10 - 20 would be negative, so the width is held at 1.
  EXPECT_EQ(TooltipContentSize::textWidth(10), 1);
}

}  // namespace
}  // namespace pictova
