#include <gtest/gtest.h>
#include <tesseract/baseapi.h>

#include <string>

#include "RenderedText.h"
#include "text/tesseract/DoubtfulWords.h"
#include "text/tesseract/GreyImage.h"
#include "text/tesseract/TesseractEnginePool.h"

namespace pictova {
namespace {

using testing::renderText;

std::string textOf(const std::vector<ReadLine>& lines) {
  std::string text;
  for (const auto& line : lines) {
    for (const auto& word : line.words) text += (text.empty() ? "" : " ") + word.text();
  }
  return text;
}

// The first pass's reading of an address, standing over its ink: what it read (words parted by
// spaces) and how much it trusted it. Each character gets an equal share of the box.
ReadLine firstReading(const std::string& read, const PixelBox& box, float confidence) {
  ReadLine line;
  const int step = std::max(1, (box.right - box.left) / int(read.size()));
  for (std::size_t i = 0; i < read.size(); ++i) {
    const int left = box.left + int(i) * step;
    if (read[i] == ' ') continue;
    if (i == 0 || read[i - 1] == ' ') line.words.push_back({{left, box.top, left, box.bottom}, {}, confidence});
    ReadWord& word = line.words.back();
    word.symbols.push_back({std::string(1, read[i]), {left, box.top, left + step, box.bottom}});
    word.fitBoxToSymbols();
  }
  return line;
}

// Small light monospaced text on dark, as the first pass once read it: the address as
// "ed Rabercecil ecenteers", which the recogniser itself doubted. Read again alone and enlarged,
// it reads as drawn. What the recogniser trusted stays as read, and so does a doubtful word that
// looks like an address (the second look reads it, limited to an address's characters).
TEST(DoubtfulWordsTest, ADoubtedWordIsReadAgainAndTakenWhenTrustedMore) {
  const std::string address = "yuki_berg@mail.example.net";
  auto rendered = renderText({{"notes user " + address}, 13, true, 500, 0, 12, "DejaVu Sans Mono"}, {address});
  const GreyImage grey = [&] {
    GreyImage image = GreyImage::of(rendered.bitmap, false);
    for (auto& value : image.pixels) value = std::uint8_t(255 - value);  // dark text on light, as read
    return image;
  }();
  const TextRect at = rendered.boxes.at(address);
  const PixelBox box{int(at.x) - 1, int(grey.height - at.maxY()), int(at.maxX()) + 3, int(grey.height - at.y) + 1};

  TesseractEnginePool pool(TesseractOptions{}, 1);
  std::string error;
  auto engine = pool.acquire(&error);
  ASSERT_TRUE(engine) << error;
  struct Case {
    std::string read;
    float confidence;
    std::string after;
  };
  for (const auto& c : std::vector<Case>{{"ed Rabercecil ecenteers", 20, address},
                                         {"ed Rabercecil ecenteers", 90, "ed Rabercecil ecenteers"},
                                         {"yuki_berg@mai1.examp1e.net", 20, "yuki_berg@mai1.examp1e.net"}}) {
    std::vector<ReadLine> lines{firstReading(c.read, box, c.confidence)};
    readDoubtfulWordsAgain(*engine, lines, grey.pixels.data(), grey.width, grey.height, 2.0, 11);
    EXPECT_EQ(textOf(lines), c.after) << c.read << " at " << c.confidence;
  }
  pool.release(std::move(engine));
}

}  // namespace
}  // namespace pictova
