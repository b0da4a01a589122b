#include "text/RecognisedWords.h"

#include <algorithm>

namespace pictova {

namespace {

// Longer, a word is a line run together (a lost space, compact JSON), not one misread string.
constexpr std::size_t kLongestCoveredWord = 100;

}  // namespace

std::vector<BoxedWord> boxedWords(const std::vector<TextObservation>& observations, int bitmapWidth, int bitmapHeight,
                                  const char* betweenWords) {
  std::vector<BoxedWord> words;
  for (const auto& observation : observations) {
    const TextCandidate* candidate = observation.topCandidate();
    if (!candidate) continue;
    const std::string& line = candidate->string();
    for (std::size_t begin = 0; begin < line.size();) {
      begin = line.find_first_not_of(betweenWords, begin);
      if (begin == std::string::npos) break;
      std::size_t end = line.find_first_of(betweenWords, begin);
      if (end == std::string::npos) end = line.size();
      if (auto box = candidate->boundingBox(begin, end)) {
        words.push_back({line.substr(begin, end - begin), box->scaledBy(bitmapWidth, bitmapHeight)});
      }
      begin = end;
    }
  }
  return words;
}

std::vector<TextRect> grownOverWords(std::vector<TextRect> rects, const std::vector<BoxedWord>& words, double share) {
  for (auto& rect : rects) {
    for (const auto& word : words) {
      if (word.text.size() > kLongestCoveredWord || !rect.intersects(word.box)) continue;
      // Words of the rectangle's own line only: a box the recogniser stretched over several lines
      // would take their words in.
      if (word.box.height > 1.5 * rect.height) continue;
      const double sharedHeight = std::min(rect.maxY(), word.box.maxY()) - std::max(rect.y, word.box.y);
      const double sharedWidth = std::min(rect.maxX(), word.box.maxX()) - std::max(rect.x, word.box.x);
      if (sharedHeight >= 0.5 * std::min(rect.height, word.box.height) && sharedWidth >= share * word.box.width) {
        rect = rect.united(word.box);
      }
    }
  }
  return rects;
}

}  // namespace pictova
