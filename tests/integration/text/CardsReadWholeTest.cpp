#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "RenderedText.h"
#include "text/TextDetection.h"

namespace pictova {
namespace {

using testing::readingOf;
using testing::renderText;

struct DigitRun {
  const char* name;
  std::string drawn;  // the number as drawn on the line
  std::string read;   // as the recogniser read it: one run of digits
  bool card;          // whether it is to be covered as a card
  // Lines set close above and below: the recogniser's box of the run reaches into their ink.
  bool betweenLines = false;
};

class CardsReadWholeTest : public ::testing::TestWithParam<DigitRun> {};

// A card whose spaces small text lost is covered as a card where its ink still shows the groups;
// a long number drawn as one run of digits is no card.
TEST_P(CardsReadWholeTest, ARunOfDigitsIsACardWhereItsInkShowsTheGroups) {
  const DigitRun& c = GetParam();
  const std::string line = "card " + c.drawn + " on file";
  std::vector<std::string> lines{line};
  if (c.betweenLines) lines = {"gbqpyj gbqpyj gbqpyj gbqpyj", line, "ThHkKlbdfT ThHkKlbdfT ThHkKlbdfT"};
  auto rendered = renderText({lines, 11, false, 500, 0, c.betweenLines ? 3 : 12, "Liberation Sans Narrow"}, {"card", "on", "file", c.drawn});
  rendered.boxes[c.read] = rendered.boxes.at(c.drawn);
  const auto result = detectText({readingOf("card " + c.read + " on file", rendered)}, {}, rendered.bitmap, 1);
  const TextRect drawn = rendered.boxes.at(c.drawn);
  bool covered = false;
  for (const auto& item : result.sensitive) {
    covered |= item.rule == DetectionRule::creditCards && item.rect.x <= drawn.x + 1 && item.rect.maxX() >= drawn.maxX() - 1;
  }
  EXPECT_EQ(covered, c.card) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Runs, CardsReadWholeTest,
    ::testing::Values(DigitRun{"SixteenInFours", "5638 4483 3625 9474", "5638448336259474", true},
                      DigitRun{"FifteenInFourSixFive", "3714 496353 98431", "371449635398431", true},
                      DigitRun{"SixteenDrawnAsOne", "5638448336259474", "5638448336259474", false},
                      DigitRun{"GroupsOfAnotherShape", "56384 48336 259474", "5638448336259474", false},
                      DigitRun{"SixteenInFoursBetweenLines", "5638 4483 3625 9474", "5638448336259474", true, true},
                      DigitRun{"SixteenDrawnAsOneBetweenLines", "5638448336259474", "5638448336259474", false, true}),
    [](const ::testing::TestParamInfo<DigitRun>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace pictova
