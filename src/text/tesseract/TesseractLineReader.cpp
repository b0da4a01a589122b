#include "text/tesseract/TesseractLineReader.h"

#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include <memory>

namespace pictova {

std::vector<ReadLine> readLines(tesseract::TessBaseAPI& api) {
  std::vector<ReadLine> lines;
  std::unique_ptr<tesseract::ResultIterator> iterator(api.GetIterator());
  if (!iterator || iterator->Empty(tesseract::RIL_SYMBOL)) return lines;
  // Walked in the order the recogniser stored the text (left to right), through the base
  // classes: the reading-order versions of these calls rework the whole line's order on every
  // step, which cost about 40% of the recognition time on a page full of text.
  auto& walker = static_cast<tesseract::LTRResultIterator&>(*iterator);
  do {
    PixelBox box;
    if (walker.PageIterator::IsAtBeginningOf(tesseract::RIL_TEXTLINE) || lines.empty()) lines.emplace_back();
    ReadLine& line = lines.back();
    if (walker.PageIterator::IsAtBeginningOf(tesseract::RIL_WORD) || line.words.empty()) {
      line.words.emplace_back();
      PixelBox& wordBox = line.words.back().box;
      walker.BoundingBox(tesseract::RIL_WORD, &wordBox.left, &wordBox.top, &wordBox.right, &wordBox.bottom);
      line.words.back().confidence = walker.Confidence(tesseract::RIL_WORD);
    }
    // The recogniser hands out its text with new[].
    std::unique_ptr<char[]> symbol(walker.LTRResultIterator::GetUTF8Text(tesseract::RIL_SYMBOL));
    if (!symbol || !*symbol.get()) continue;
    if (!walker.BoundingBox(tesseract::RIL_SYMBOL, &box.left, &box.top, &box.right, &box.bottom)) box = {};
    line.words.back().symbols.push_back({symbol.get(), box});
  } while (walker.PageIterator::Next(tesseract::RIL_SYMBOL));
  return lines;
}

}  // namespace pictova
