/*
 * Cuts one region out of the band, cleans and enlarges it, has the engine read it, and maps the
 * resulting boxes back to band pixels. The engine is left holding the region's image and results
 * in place of what it had before. An empty result can mean an empty region, a failed recognition
 * or nothing read.
 */
#include "text/tesseract/RegionReader.h"

#include <tesseract/baseapi.h>

#include <algorithm>
#include <cmath>
#include <iterator>

#include "text/tesseract/GreyImage.h"
#include "text/tesseract/InkFitting.h"
#include "text/tesseract/TesseractLineReader.h"

namespace pictova {

std::vector<ReadWord> readRegion(tesseract::TessBaseAPI& api, const PixelBox& region, const std::uint8_t* band,
                                 int width, int height, double scale, RegionWords split) {
  std::vector<ReadWord> words;
  int wordHeight = region.height();
  // A region 12 high gets 6 columns of margin on each side and 3 rows above and below, less where
  // the band ends.
  int margin = std::max(2, wordHeight / 2);
  int left = std::max(0, region.left - margin), right = std::min(width, region.right + margin);
  int top = std::max(0, region.top - margin / 2), bottom = std::min(height, region.bottom + margin / 2);
  // Neighbouring words and lines stay out.
  int boxLeft = std::max(0, region.left), boxRight = std::min(width, region.right);
  int boxTop = std::max(0, region.top), boxBottom = std::min(height, region.bottom);
  // A region empty or wholly outside the band stops here; the searches for extremes below need at
  // least one pixel.
  if (boxRight <= boxLeft || boxBottom <= boxTop) return words;
  // The region's brightest pixel fills the margin, so no edge appears where the copied pixels end.
  std::uint8_t paperValue = 0;
  for (int y = boxTop; y < boxBottom; ++y) {
    const std::uint8_t* row = band + std::size_t(y) * width;
    paperValue = std::max(paperValue, *std::max_element(row + boxLeft, row + boxRight));
  }
  GreyImage crop;
  crop.width = right - left;
  crop.height = bottom - top;
  crop.pixels.assign(std::size_t(crop.width) * crop.height, paperValue);
  for (int y = boxTop; y < boxBottom; ++y) {
    std::copy(band + std::size_t(y) * width + boxLeft, band + std::size_t(y) * width + boxRight,
              crop.row(y - top) + (boxLeft - left));
  }
  // Full contrast: the faint dots and strokes of small light-on-dark text come out black.
  auto [lowest, highest] = std::minmax_element(crop.pixels.begin(), crop.pixels.end());
  int ink = *lowest, paper = *highest;
  // Fainter regions stay as they are, which also rules out a division by zero.
  if (paper - ink >= 32) {
    for (auto& value : crop.pixels) {
      // Stretched, then squared: a half-covered pixel of a thin stroke or a dot counts as ink.
      int stretched = std::clamp((value - ink) * 255 / (paper - ink), 0, 255);
      // With ink 50 and paper 200, a pixel of 125 stretches to 127 and squares down to 63.
      value = std::uint8_t(stretched * stretched / 255);
    }
  }
  GreyImage enlarged = crop.resampled(scale);
  api.SetImage(enlarged.pixels.data(), enlarged.width, enlarged.height, 1, enlarged.width);
  api.SetSourceResolution(int(std::lround(96 * scale)));
  if (api.Recognize(nullptr) != 0) return words;
  for (auto& line : readLines(api)) {
    for (auto& word : line.words) {
      if (word.symbols.empty()) continue;
      auto back = [&](PixelBox& b) {
        // With left 40 and scale 3, columns 10 to 20 become 43 to 47, rounded outwards.
        b = {left + int(std::floor(b.left / scale)), top + int(std::floor(b.top / scale)),
             left + int(std::ceil(b.right / scale)), top + int(std::ceil(b.bottom / scale))};
      };
      back(word.box);
      for (auto& symbol : word.symbols) back(symbol.box);
      // Must follow the mapping back, since the ink is looked up in the band's own pixels.
      fitSymbolsToInk(word, band, width, height);
      // A split the recogniser makes inside a region of one word is no space.
      if (split == RegionWords::joined && !words.empty()) {
        // The joined word keeps the first piece's confidence.
        ReadWord& previous = words.back();
        previous.box = previous.box.unitedWith(word.box);
        std::move(word.symbols.begin(), word.symbols.end(), std::back_inserter(previous.symbols));
      } else {
        words.push_back(std::move(word));
      }
    }
  }
  return words;
}

}  // namespace pictova
