#include <gtest/gtest.h>

#include "text/TextWrapper.h"

namespace pictova {
namespace {

// A 700 x 100 bitmap with three 200 x 30 words in one row, each a solid colour, on grey.
struct Source {
  PixelBuffer bitmap = *PixelBuffer::create(700, 100);
  std::vector<TextRect> words;  // bitmap pixels, origin bottom-left
  Source(double secondRaise = 0) {
    std::fill(bitmap.data(), bitmap.data() + bitmap.byteSize(), 128);
    const std::uint8_t colours[3][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
    for (int w = 0; w < 3; ++w) {
      int left = 20 + 220 * w;
      int top = 40 - (w == 1 ? int(secondRaise) : 0);
      for (int y = top; y < top + 30; ++y) {
        for (int x = left; x < left + 200; ++x) {
          std::uint8_t* p = bitmap.pixel(x, y);
          p[0] = colours[w][0], p[1] = colours[w][1], p[2] = colours[w][2], p[3] = 255;
        }
      }
      words.push_back({double(left), double(100 - top - 30), 200, 30});
    }
  }
};

std::vector<std::uint8_t> rgb(const PixelBuffer& image, int x, int y) {
  const std::uint8_t* p = image.pixel(x, y);
  return {p[0], p[1], p[2], p[3]};
}

TEST(TextWrapperTest, ThirdWordOfTwoHundredPixelsStartsTheSecondLine) {
  Source source;
  auto wrapped = TextWrapper::layOut(source.bitmap, source.words, false, 1.0, "#102030");
  ASSERT_TRUE(wrapped);
  EXPECT_EQ(wrapped->width(), 600);
  // estimatedHeight = ceil((20 + 30) x ceil(600 / 620)) + 100 = 150.
  EXPECT_EQ(wrapped->height(), 150);
  // First line: words at x = 5 and 210, rows 0..29; second line 20 + 30 lower, at x = 5.
  EXPECT_EQ(rgb(*wrapped, 5, 0), (std::vector<std::uint8_t>{255, 0, 0, 255}));
  EXPECT_EQ(rgb(*wrapped, 204, 29), (std::vector<std::uint8_t>{255, 0, 0, 255}));
  EXPECT_EQ(rgb(*wrapped, 210, 0), (std::vector<std::uint8_t>{0, 255, 0, 255}));
  EXPECT_EQ(rgb(*wrapped, 5, 50), (std::vector<std::uint8_t>{0, 0, 255, 255}));
  EXPECT_EQ(rgb(*wrapped, 5, 79), (std::vector<std::uint8_t>{0, 0, 255, 255}));
  // Gaps and the rest of the canvas carry the border colour.
  EXPECT_EQ(rgb(*wrapped, 207, 10), (std::vector<std::uint8_t>{0x10, 0x20, 0x30, 255}));
  EXPECT_EQ(rgb(*wrapped, 5, 40), (std::vector<std::uint8_t>{0x10, 0x20, 0x30, 255}));
  EXPECT_EQ(rgb(*wrapped, 599, 149), (std::vector<std::uint8_t>{0x10, 0x20, 0x30, 255}));
}

TEST(TextWrapperTest, VerticalOffsetsWithinALineAreKeptOnlyWhenAsked) {
  Source source(6);  // the second word sits 6 pixels higher than the first
  auto flat = TextWrapper::layOut(source.bitmap, source.words, false, 2.0, "#ffffff");
  auto offset = TextWrapper::layOut(source.bitmap, source.words, true, 2.0, "#ffffff");
  ASSERT_TRUE(flat && offset);
  EXPECT_EQ(rgb(*flat, 210, 0)[1], 255);
  EXPECT_EQ(rgb(*flat, 210, 29)[1], 255);
  // With offsets the word keeps its 6 source pixels (not scaled by the image scale): rows -6..23.
  EXPECT_EQ(rgb(*offset, 210, 23)[1], 255);
  EXPECT_EQ(rgb(*offset, 210, 24), (std::vector<std::uint8_t>{255, 255, 255, 255}));
}

TEST(TextWrapperTest, NoWordsGivesNoLayout) {
  Source source;
  EXPECT_FALSE(TextWrapper::layOut(source.bitmap, {}, true, 1.0, "#ffffff"));
  // Words entirely outside the bitmap cannot be cut.
  EXPECT_FALSE(TextWrapper::layOut(source.bitmap, {{800, 10, 50, 20}}, true, 1.0, "#ffffff"));
}

TEST(TextWrapperTest, RowsBeyondTheEstimateGrowTheCanvas) {
  // Many narrow tall words: the estimate from their total width is too short for their rows.
  PixelBuffer bitmap = *PixelBuffer::create(1000, 200);
  for (std::size_t i = 0; i < bitmap.byteSize(); ++i) bitmap.data()[i] = i % 4 == 3 ? 255 : 0;  // opaque black
  std::vector<TextRect> words;
  for (int i = 0; i < 6; ++i) words.push_back({double(i * 160), 0, 150, 190});
  auto wrapped = TextWrapper::layOut(bitmap, words, false, 1.0, "#ffffff");
  ASSERT_TRUE(wrapped);
  // Three words a line, two lines: 190 + 20 + 190 rows are needed.
  EXPECT_GE(wrapped->height(), 400);
  EXPECT_EQ(rgb(*wrapped, 5, 399)[0], 0);
}

}  // namespace
}  // namespace pictova
