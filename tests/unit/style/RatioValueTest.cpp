/*
 * Checks the message shown for a ratio or size that cannot be used. No message means the text is
 * accepted, which includes auto, an empty text, and a ratio with empty pieces.
 */
#include <gtest/gtest.h>

#include "style/RatioValue.h"

namespace pictova {
namespace {

TEST(RatioValue, TheEntryExplainsWhatItCannotTake) {
  struct Case {
    const char* text;
    const char* problem;  // nullptr: accepted
  };
  // Limits are inclusive: 8192 and 1:16 pass, 8193 and 1:17 do not. A number too long for an
  // integer is reported as not whole, not as too large, while -5 parses and fails for being below
  // 1.
  const Case cases[] = {
      {"auto", nullptr},
      {"", nullptr},
      {"16:9", nullptr},
      {"::16::9", nullptr},
      {"1:16", nullptr},
      {"1920x1080", nullptr},
      {"8192x8192", nullptr},
      {"+8192x1", nullptr},
      {"99999x99999", "The size 99999x99999 is too large: a picture can be at most 8192 x 8192 points."},
      {"8193x100", "The size 8193x100 is too large: a picture can be at most 8192 x 8192 points."},
      {"0x100", "Width and height must be above 0."},
      {"-5x100", "Width and height must be above 0."},
      {"99999999999999999999x1", "Type a size as two whole numbers, such as 1920x1080."},
      {"19.5x10", "Type a size as two whole numbers, such as 1920x1080."},
      {"1:17", "The ratio 1:17 is too tall: one side can be at most 16 times the other."},
      {"100:1", "The ratio 100:1 is too wide: one side can be at most 16 times the other."},
      {"16:0", "Both numbers of a ratio must be above 0."},
      {"16:x", "Type a ratio as two whole numbers, such as 16:9."},
      {"square", "Type auto, a ratio such as 16:9, or a size such as 1920x1080."},
  };
  for (const auto& c : cases) {
    const auto problem = ratioValueProblem(c.text);
    // A null expectation has no text to compare with, so acceptance needs a branch of its own.
    if (c.problem) {
      EXPECT_EQ(problem, c.problem) << c.text;
    } else {
      EXPECT_EQ(problem, std::nullopt) << c.text;
    }
  }
}

}  // namespace
}  // namespace pictova
