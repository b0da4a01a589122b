/*
 * Turns one horizontal band of the grey image into text observations. readBand chooses the pixels
 * the engine sees (the band's own rows, an inverted copy or an enlarged one), and readPixels runs
 * the first pass, then corrects one shared list of lines in place. Boxes stay in pixels of the
 * picture that was read until observationsOf receives the band's offset and any enlargement.
 */
#include "text/tesseract/BandReader.h"

#include <tesseract/baseapi.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "text/tesseract/BrokenRows.h"
#include "text/tesseract/DoubtfulWords.h"
#include "text/tesseract/GreyImage.h"
#include "text/tesseract/InkFitting.h"
#include "text/tesseract/LineObservations.h"
#include "text/tesseract/SecondLook.h"
#include "text/tesseract/TesseractLineReader.h"
#include "text/tesseract/TextLineHeight.h"
#include "text/tesseract/UnreadLines.h"

namespace pictova {

namespace {

// Reads a band of width x height pixels (dark text on light) as it is given.
std::optional<std::vector<ReadLine>> readPixels(tesseract::TessBaseAPI& engine, const std::uint8_t* data, int width,
                                                int height, double pixelsPerPoint, const TesseractOptions& options) {
  engine.SetImage(data, width, height, 1, width);
  // The factor is the enlargement already applied, not the screen's density: an upscale of 2
  // reports 192 dpi.
  engine.SetSourceResolution(int(std::lround(96 * pixelsPerPoint)));
  // Nothing here means the engine failed, which fails the band; a band without text is not a
  // failure.
  if (engine.Recognize(nullptr) != 0) return std::nullopt;
  auto lines = readLines(engine);
  for (auto& line : lines) {
    for (auto& word : line.words) {
      word.trimStretchedSymbols();
      fitSymbolsToInk(word, data, width, height);
    }
  }
  growLowWordsOverInk(lines, data, width, height);
  // Each look edits the lines the next one receives, so rows broken apart are joined before words
  // are judged doubtful or sensitive.
  if (options.brokenRowLook) readBrokenRowsAgain(engine, lines, data, width, height, options);
  if (options.unreadLineLook) readUnreadLines(engine, lines, data, width, height, options.secondLookScale, options.pageSegmentationMode);
  if (options.doubtfulWordLook) readDoubtfulWordsAgain(engine, lines, data, width, height, options.secondLookScale, options.pageSegmentationMode);
  if (options.secondLook) readSensitiveWordsAgain(engine, lines, data, width, height, options);
  // Done last, so that words the looks above replaced or added are covered too.
  for (auto& line : lines) {
    for (auto& word : line.words) restoreStopsInNumber(word, data, width, height);
  }
  return lines;
}

}  // namespace

std::optional<std::vector<TextObservation>> readBand(tesseract::TessBaseAPI& engine, const GreyImage& grey, int top,
                                                     int bottom, const TesseractOptions& options) {
  const std::uint8_t* data = grey.row(top);
  const int height = bottom - top;
  // Declared out here because data may point into it until the last read.
  std::vector<std::uint8_t> inverted;
  if (options.invertDarkBands && grey.hasDarkBackground(top, bottom)) {
    inverted.assign(grey.row(top), grey.row(top) + std::size_t(height) * grey.width);
    for (auto& value : inverted) value = std::uint8_t(255 - value);
    data = inverted.data();
  }
  // The grey image already has this enlargement; here it only sets the resolution reported to the
  // engine.
  const double scale = std::max(1.0, options.upscale);
  // Small text (an 11 or 12 px terminal) is read far better enlarged; the rest as it is, which is
  // faster.
  const int lineHeight = options.smallTextUpscale > 1 ? typicalTextLineHeight(data, grey.width, height) : 0;
  std::optional<std::vector<ReadLine>> lines;
  if (lineHeight > 0 && lineHeight <= options.smallTextLineHeight) {
    GreyImage band;
    band.width = grey.width;
    band.height = height;
    // Copied from data, not from grey, so that an inversion carries over.
    band.pixels.assign(data, data + std::size_t(height) * grey.width);
    const double factor = options.smallTextUpscale;
    const GreyImage enlarged = band.resampled(factor);
    // The spaces are told in the enlarged picture, where the boxes are; only the boxes handed on
    // are brought back to the band's size.
    lines = readPixels(engine, enlarged.pixels.data(), enlarged.width, enlarged.height, scale * factor, options);
    if (!lines) return std::nullopt;
    // The ratios come from the real sizes, since whole pixels can make them differ slightly from
    // factor.
    return observationsOf(std::move(*lines), top, grey.width, grey.height, double(enlarged.width) / grey.width,
                          double(enlarged.height) / height);
  }
  lines = readPixels(engine, data, grey.width, height, scale, options);
  if (!lines) return std::nullopt;
  return observationsOf(std::move(*lines), top, grey.width, grey.height);
}

}  // namespace pictova
