/*
 * Builds one string per line from its symbols and pairs each symbol's byte range with its box as
 * fractions of the whole image. Spacings are worked out over all lines first, because a line with
 * few letters borrows from the others.
 */
#include "text/tesseract/LineObservations.h"

#include <cmath>
#include <string>

#include "text/tesseract/LineSpacing.h"

namespace pictova {

std::vector<TextObservation> observationsOf(std::vector<ReadLine> lines, int bandTop, int imageWidth, int imageHeight,
                                            double enlargedX, double enlargedY) {
  std::vector<TextObservation> observations;
  auto spacings = lineSpacings(lines);
  for (std::size_t l = 0; l < lines.size(); ++l) {
    auto& line = lines[l];
    auto spaces = spacesBetweenWords(line, spacings[l]);
    std::string text;
    std::vector<RecognizedCharacter> characters;
    for (std::size_t w = 0; w < line.words.size(); ++w) {
      // spaces[w - 1] is the gap before word w; the check on text prevents a leading space when
      // earlier words had no text.
      if (w > 0 && spaces[w - 1] && !text.empty()) text += ' ';
      for (const auto& symbol : line.words[w].symbols) {
        std::size_t begin = text.size();
        text += symbol.text;
        const PixelBox& b = symbol.box;
        // Brought back to whole pixels of the band, outwards: a box never loses the edge of its
        // glyph.
        const double left = std::floor(b.left / enlargedX), right = std::ceil(b.right / enlargedX);
        // Rows count down but the result counts up: with bandTop 100, imageHeight 400 and bottom
        // 20, the lower edge is (400 - 120) / 400 = 0.7.
        const double top = std::floor(b.top / enlargedY), bottom = std::ceil(b.bottom / enlargedY);
        TextRect box{left / imageWidth, (imageHeight - (bottom + bandTop)) / imageHeight, (right - left) / imageWidth,
                     (bottom - top) / imageHeight};
        // A symbol whose box has no area keeps its text but gets no entry here.
        if (box.hasPositiveArea()) characters.push_back({begin, text.size(), box});
      }
    }
    while (!text.empty() && text.back() == ' ') text.pop_back();
    if (characters.empty()) continue;
    TextObservation observation;
    observation.candidates.emplace_back(std::move(text), std::move(characters));
    observations.push_back(std::move(observation));
  }
  return observations;
}

}  // namespace pictova
