#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "RenderedText.h"
#include "text/tesseract/GreyImage.h"
#include "text/tesseract/InkFitting.h"

namespace pictova {
namespace {

using testing::renderText;

// The box of the ink between two columns of the picture.
PixelBox inkBetweenColumns(const GreyImage& grey, int left, int right) {
  PixelBox box{left, grey.height, right, 0};
  for (int y = 0; y < grey.height; ++y) {
    for (int x = left; x < right; ++x) {
      if (grey.row(y)[x] >= 128) continue;
      box.top = std::min(box.top, y);
      box.bottom = std::max(box.bottom, y + 1);
    }
  }
  return box;
}

// A word read over the drawn text's characters from..to, each character in a box hugging its ink.
ReadWord wordOver(const testing::RenderedText& rendered, const GreyImage& grey, const std::string& text, std::size_t from,
                  std::size_t to) {
  ReadWord word;
  const auto& characters = rendered.characters.front();
  for (std::size_t i = from; i < to; ++i) {
    const TextRect& at = characters[i];
    word.symbols.push_back({std::string(1, text[i]), inkBetweenColumns(grey, int(at.x), int(at.maxX() + 0.999))});
  }
  word.fitBoxToSymbols();
  return word;
}

// A word the recogniser gave the lower rows of its letters only (a value of a compact JSON line)
// is grown up over its ink to the height of the line's other words; words read whole, and a word
// of punctuation, keep their boxes.
TEST(LowWordsOverInkTest, AWordBoxedOverItsLowerRowsTakesItsWholeInk) {
  const std::string text = "db8:3d9a: and 1871:e7c3 -- then";
  const auto rendered = renderText({{text}, 12, true, 400, 0, 12, "Liberation Mono"});
  GreyImage grey = GreyImage::of(rendered.bitmap, false);
  for (auto& value : grey.pixels) value = std::uint8_t(255 - value);  // dark text on light, as read

  std::vector<ReadLine> lines(1);
  auto& words = lines[0].words;
  words.push_back(wordOver(rendered, grey, text, 0, 9));    // db8:3d9a:
  words.push_back(wordOver(rendered, grey, text, 10, 13));  // and
  words.push_back(wordOver(rendered, grey, text, 14, 23));  // 1871:e7c3
  words.push_back(wordOver(rendered, grey, text, 24, 26));  // --
  words.push_back(wordOver(rendered, grey, text, 27, 31));  // then
  const PixelBox drawn = words[0].box;
  const PixelBox whole = words[2].box;

  // The first word's characters read over their lowest third only.
  auto lowered = [](ReadWord& word) {
    for (auto& symbol : word.symbols) symbol.box.top = symbol.box.bottom - std::max(1, symbol.box.height() / 3);
    word.fitBoxToSymbols();
  };
  lowered(words[0]);
  // The dashes stand low on the line, as drawn: no letters, so they keep their box.
  const PixelBox dashes = words[3].box;
  ASSERT_LT(words[0].box.height() * 2, drawn.height());

  growLowWordsOverInk(lines, grey.pixels.data(), grey.width, grey.height);
  EXPECT_LE(words[0].box.top, drawn.top);
  EXPECT_GE(words[0].box.bottom, drawn.bottom);
  EXPECT_LE(words[0].box.height(), drawn.height() + drawn.height() / 5 + 1);
  for (const auto& symbol : words[0].symbols) {
    if (symbol.text != ":") {
      EXPECT_LE(symbol.box.top, drawn.top + 1) << symbol.text;
    }
  }
  EXPECT_EQ(words[2].box.top, whole.top);
  EXPECT_EQ(words[2].box.bottom, whole.bottom);
  EXPECT_EQ(words[3].box.top, dashes.top);
  EXPECT_EQ(words[3].box.bottom, dashes.bottom);
}

}  // namespace
}  // namespace pictova
