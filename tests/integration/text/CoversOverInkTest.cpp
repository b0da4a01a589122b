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

struct ShortReading {
  const char* name;
  const char* family;
  std::string line;    // as drawn
  std::string read;    // as the recogniser read it: every word a substring of the line
  std::string secret;  // the drawn string the cover must take whole
  std::string beside;  // a drawn word beside it that must stay uncovered
  bool barAfter = false;  // a dark bar drawn on the line a hairline after the secret
  int pixels = 15;
  bool dark = false;
};

class CoversOverInkTest : public ::testing::TestWithParam<ShortReading> {};

// A cover of the part of a string the recogniser read grows over the ink of the rest, and no
// further: not over a space, a quote, or a run of ink no letter is as wide as.
TEST_P(CoversOverInkTest, ACoverTakesTheUnreadRestOfItsString) {
  const ShortReading& c = GetParam();
  std::vector<std::string> wanted{c.secret, c.beside};
  std::istringstream words(c.read);
  for (std::string word; words >> word;) wanted.push_back(word);
  auto rendered = renderText({{c.line}, c.pixels, c.dark, 900, 0, 12, c.family}, wanted);
  const TextRect secret = rendered.boxes.at(c.secret), beside = rendered.boxes.at(c.beside);
  if (c.barAfter) {
    // As high as the line, descenders and all.
    const int top = rendered.bitmap.height() - int(secret.maxY()) - 2, bottom = rendered.bitmap.height() - int(secret.y) + 5;
    for (int y = top; y < bottom; ++y) {
      for (int x = int(secret.maxX()) + 2; x < int(secret.maxX()) + 200; ++x) {
        std::uint8_t* p = rendered.bitmap.pixel(x, y);
        p[0] = p[1] = p[2] = c.dark ? 200 : 40;
      }
    }
  }
  const std::vector<TextObservation> observations{readingOf(c.read, rendered)};
  const auto grown = detectText(observations, {}, rendered.bitmap, 1);
  const auto asRead = detectText(observations, {}, rendered.bitmap.width(), rendered.bitmap.height(), 1);
  ASSERT_EQ(grown.sensitive.size(), asRead.sensitive.size());
  ASSERT_FALSE(grown.sensitive.empty());

  const TextRect cover = grown.sensitive.front().rect;
  // The drawn string's box is its logical extent; its ink starts and ends within a pixel or two.
  EXPECT_LE(cover.x, secret.x + 2) << c.name;
  EXPECT_GE(cover.maxX(), secret.maxX() - 2) << c.name;
  for (const auto& item : grown.sensitive) {
    const TextRect middle = beside.scaledAboutCentre(0.5);
    EXPECT_FALSE(item.rect.x < middle.maxX() && middle.x < item.rect.maxX()) << c.name << ": reached " << c.beside;
  }
  if (c.barAfter) {
    EXPECT_LT(cover.maxX(), secret.maxX() + 20) << c.name;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Readings, CoversOverInkTest,
    ::testing::Values(
        // The end of an IPv6 address left unread after a misread group, in a terminal.
        ShortReading{"IPv6EndUnread", "DejaVu Sans Mono", "peer 2001:db8:d8a2::038c:b671 - GET /status 200",
                     "peer 2001:db8:d8 - GET /status 200", "2001:db8:d8a2::038c:b671", "GET"},
        // The same with a highlighted field right after it: the bar is no character.
        ShortReading{"IPv6BeforeABar", "DejaVu Sans Mono", "peer 2001:db8:d8a2::038c:b671 - GET /status 200",
                     "peer 2001:db8:d8 - GET /status 200", "2001:db8:d8a2::038c:b671", "peer", true},
        // The start of a key cut off, in a proportional font.
        ShortReading{"KeyStartUnread", "Liberation Sans",
                     "the deploy token glpat-gTGNqDSnA_BTvVeH-g-ce1uL6v6-3xK9wQ was rotated today",
                     "the deploy token gTGNqDSnA_BTvVeH-g-ce1uL6v6-3xK9wQ was rotated today",
                     "glpat-gTGNqDSnA_BTvVeH-g-ce1uL6v6-3xK9wQ", "token"},
        // Compact JSON: the last digit unread, and the quote after it stops the cover.
        ShortReading{"JsonValueEndUnread", "DejaVu Sans Mono", "log {\"ip\":\"10.20.30.40\",\"user\":\"ann\"} at noon",
                     "log {\"ip\":\"10.20.30.4 at noon", "10.20.30.40", "\"user\""},
        // A capital address whose first name was left unread: the underscore that joins it lies
        // below the letters, and the cover follows it.
        ShortReading{"AddressStartBeforeAnUnderscore", "DejaVu Sans Mono",
                     "Contact OLGA_TANAKA@CORP.EXAMPLE.ORG for access", "Contact TANAKA@CORP.EXAMPLE.ORG for access",
                     "OLGA_TANAKA@CORP.EXAMPLE.ORG", "Contact", false, 13},
        // Small light-on-dark serif text read whole: its spaces are barely wider than the gaps
        // around a full stop, and the cover stays on its card.
        ShortReading{"SmallDarkSerifReadWhole", "Liberation Serif", "Card ending in 9289 replaced by 5805-0535-1796-0681 today",
                     "Card ending in 9289 replaced by 5805-0535-1796-0681 today", "5805-0535-1796-0681", "by", false, 13, true}),
    [](const ::testing::TestParamInfo<ShortReading>& info) { return std::string(info.param.name); });

// A clock time is covered as the IP rule is written, but its cover does not grow over the date
// its word holds.
TEST(CoversOverInkTest, AClockTimeKeepsItsCover) {
  const std::string line = "host [23/Dec/2026:13:42:15 +0000] GET /index.html 200";
  auto rendered = renderText({{line}, 15, false, 900, 0, 12, "DejaVu Sans Mono"},
                             {"host", "[23/Dec/2026:13:42:15", "+0000]", "GET", "/index.html", "200"});
  const std::vector<TextObservation> observations{readingOf(line, rendered)};
  const auto grown = detectText(observations, {}, rendered.bitmap, 1);
  const auto asRead = detectText(observations, {}, rendered.bitmap.width(), rendered.bitmap.height(), 1);
  ASSERT_EQ(grown.sensitive.size(), 1u);
  EXPECT_EQ(grown.sensitive.front().rect, asRead.sensitive.front().rect);
}

}  // namespace
}  // namespace pictova
