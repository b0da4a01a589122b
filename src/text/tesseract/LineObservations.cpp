/*
 * Settles word spacing across the whole band, then builds each line in one pass, recording every
 * boxed character's range in the growing text.
 */
#include "text/tesseract/LineObservations.h"

#include <string>

#include "text/tesseract/LineSpacing.h"

namespace pictova {

std::vector<TextObservation> observationsOf(std::vector<ReadLine> lines, int bandTop, int imageWidth, int imageHeight) {
  std::vector<TextObservation> observations;
  // Takes all lines together because one with few letters borrows its spacing from others of
  // similar height.
  auto spacings = lineSpacings(lines);
  for (std::size_t l = 0; l < lines.size(); ++l) {
    auto& line = lines[l];
    auto spaces = spacesBetweenWords(line, spacings[l]);
    std::string text;
    std::vector<RecognizedCharacter> characters;
    for (std::size_t w = 0; w < line.words.size(); ++w) {
      // No space is added while earlier words have given no text.
      if (w > 0 && spaces[w - 1] && !text.empty()) text += ' ';
      for (const auto& symbol : line.words[w].symbols) {
        std::size_t begin = text.size();
        text += symbol.text;
        const PixelBox& b = symbol.box;
        // With bandTop 400, b.bottom 50 and imageHeight 1000, the lower edge is (1000 - 450) /
        // 1000 = 0.55.
        TextRect box{double(b.left) / imageWidth, double(imageHeight - (b.bottom + bandTop)) / imageHeight,
                     double(b.right - b.left) / imageWidth, double(b.bottom - b.top) / imageHeight};
        // A symbol without area stays in the text but gets no entry here.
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
