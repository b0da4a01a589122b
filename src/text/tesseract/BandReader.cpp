/*
 * Runs one engine over a horizontal strip of a grey image. Recognition, ink fitting and the second
 * look share the same strip of pixels, whose row 0 is top; observationsOf receives top and the
 * full image size to place the lines in the whole image.
 */
#include "text/tesseract/BandReader.h"

#include <tesseract/baseapi.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "text/tesseract/GreyImage.h"
#include "text/tesseract/InkFitting.h"
#include "text/tesseract/LineObservations.h"
#include "text/tesseract/SecondLook.h"
#include "text/tesseract/TesseractLineReader.h"

namespace pictova {

std::optional<std::vector<TextObservation>> readBand(tesseract::TessBaseAPI& engine, const GreyImage& grey, int top,
                                                     int bottom, const TesseractOptions& options) {
  const std::uint8_t* data = grey.row(top);
  // Declared outside the branch because data may point into it until the second look is done.
  std::vector<std::uint8_t> inverted;
  if (options.invertDarkBands && grey.hasDarkBackground(top, bottom)) {
    inverted.assign(grey.row(top), grey.row(top) + std::size_t(bottom - top) * grey.width);
    for (auto& value : inverted) value = std::uint8_t(255 - value);
    data = inverted.data();
  }
  engine.SetImage(data, grey.width, bottom - top, 1, grey.width);
  // Set after SetImage, as Tesseract requires. An upscale of 2 gives 192 dpi; factors below 1 stay
  // at 96.
  engine.SetSourceResolution(int(std::lround(96 * std::max(1.0, options.upscale))));
  if (engine.Recognize(nullptr) != 0) return std::nullopt;
  auto lines = readLines(engine);
  for (auto& line : lines) {
    for (auto& word : line.words) fitSymbolsToInk(word, data, grey.width, bottom - top);
  }
  if (options.secondLook) readSensitiveWordsAgain(engine, lines, data, grey.width, bottom - top, options);
  return observationsOf(std::move(lines), top, grey.width, grey.height);
}

}  // namespace pictova
