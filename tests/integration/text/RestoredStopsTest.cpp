#include <gtest/gtest.h>

#include <string>

#include "RenderedText.h"
#include "text/tesseract/GreyImage.h"
#include "text/tesseract/InkFitting.h"

namespace pictova {
namespace {

using testing::renderText;

struct LostStops {
  const char* name;
  const char* family;
  int pixels;
  bool dark;
  std::string drawn;
  std::string read;      // the drawn number with some of its stops or commas lost
  std::string restored;  // what the word reads once its ink is looked at
  double enlarged = 1;   // as small text is before it is read
};

class RestoredStopsTest : public ::testing::TestWithParam<LostStops> {};

// The recogniser's reading of a number drawn alone, each character it kept in the box it was drawn
// in, is given its lost full stops back from the ink; a comma (its tail below the digits) is none.
TEST_P(RestoredStopsTest, TheStopsOfANumberComeBackFromItsInk) {
  const LostStops& c = GetParam();
  const auto rendered = renderText({{c.drawn}, c.pixels, c.dark, 300, 0, 12, c.family});
  GreyImage grey = GreyImage::of(rendered.bitmap, false);
  if (c.dark) {
    for (auto& value : grey.pixels) value = std::uint8_t(255 - value);  // dark text on light, as read
  }
  if (c.enlarged > 1) grey = grey.resampled(c.enlarged);
  ReadWord word;
  std::size_t next = 0;
  for (std::size_t i = 0; i < c.drawn.size(); ++i) {
    if (next >= c.read.size() || c.read[next] != c.drawn[i]) continue;
    // The recogniser's boxes hug the glyph's ink.
    const TextRect& at = rendered.characters.front()[i];
    PixelBox box{int(at.x * c.enlarged), grey.height, int(at.maxX() * c.enlarged + 0.999), 0};
    for (int y = 0; y < grey.height; ++y) {
      for (int x = box.left; x < box.right; ++x) {
        if (grey.row(y)[x] >= 128) continue;
        box.top = std::min(box.top, y);
        box.bottom = std::max(box.bottom, y + 1);
      }
    }
    word.symbols.push_back({std::string(1, c.drawn[i]), box});
    ++next;
  }
  ASSERT_EQ(word.text(), c.read);
  word.fitBoxToSymbols();
  restoreStopsInNumber(word, grey.pixels.data(), grey.width, grey.height);
  EXPECT_EQ(word.text(), c.restored);
}

INSTANTIATE_TEST_SUITE_P(
    Numbers, RestoredStopsTest,
    ::testing::Values(
        LostStops{"EveryStopLost", "Liberation Sans", 13, false, "144.142.251.211", "144142251211", "144.142.251.211"},
        LostStops{"OneStopLostOnDark", "Liberation Sans", 12, true, "110.132.49.7", "110.132.497", "110.132.49.7"},
        // In a narrow face, enlarged, the faint edges of the digits beside a stop touch it.
        LostStops{"StopsTouchingNarrowDigits", "Liberation Sans Narrow", 12, true, "159.215.24.73", "15921524.73", "159.215.24.73", 1.5},
        LostStops{"CommasAreNoStops", "DejaVu Sans", 13, false, "1,234,567,890", "1234567890", "1234567890"}),
    [](const ::testing::TestParamInfo<LostStops>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace pictova
