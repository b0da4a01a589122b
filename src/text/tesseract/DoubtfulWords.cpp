#include "text/tesseract/DoubtfulWords.h"

#include <tesseract/baseapi.h>

#include <algorithm>
#include <cstddef>

#include "text/SensitiveWords.h"
#include "text/tesseract/RegionReader.h"

namespace pictova {

namespace {

// Below this confidence a word is doubtful.
constexpr float kDoubtful = 60;
// Fewer characters than this are too short to hide anything the rules look for.
constexpr std::size_t kShortest = 6;
// The new reading must be trusted this much more.
constexpr float kBetterBy = 5;

float meanConfidence(const std::vector<ReadWord>& words) {
  double sum = 0;
  std::size_t count = 0;
  for (const auto& word : words) {
    sum += double(word.confidence) * double(word.symbols.size());
    count += word.symbols.size();
  }
  return count == 0 ? 0 : float(sum / double(count));
}

}  // namespace

void readDoubtfulWordsAgain(tesseract::TessBaseAPI& api, std::vector<ReadLine>& lines, const std::uint8_t* band,
                            int width, int height, double scale, int pageSegmentationMode) {
  struct Run {
    std::size_t line;
    PixelBox box;
    std::vector<ReadWord> words;  // copies, for their confidence
  };
  std::vector<Run> runs;
  for (std::size_t l = 0; l < lines.size(); ++l) {
    const auto& words = lines[l].words;
    for (std::size_t w = 0; w < words.size();) {
      if (words[w].symbols.empty() || words[w].confidence >= kDoubtful) {
        ++w;
        continue;
      }
      Run run{l, words[w].box, {}};
      std::size_t characters = 0;
      for (; w < words.size() && !words[w].symbols.empty() && words[w].confidence < kDoubtful; ++w) {
        run.box = run.box.unitedWith(words[w].box);
        run.words.push_back(words[w]);
        characters += words[w].symbols.size();
      }
      // Words that look like what the rules find are read again by the second look, limited to
      // their characters.
      const bool sensitive = std::any_of(run.words.begin(), run.words.end(),
                                         [](const ReadWord& word) { return looksSensitive(word.text()); });
      if (characters >= kShortest && !sensitive) runs.push_back(std::move(run));
    }
  }
  if (runs.empty()) return;
  api.SetPageSegMode(tesseract::PSM_SINGLE_LINE);
  for (auto& run : runs) {
    std::vector<ReadWord> words = readRegion(api, run.box, band, width, height, scale, RegionWords::separate);
    std::erase_if(words, [](const ReadWord& word) { return word.symbols.empty(); });
    if (words.empty() || meanConfidence(words) < meanConfidence(run.words) + kBetterBy) continue;
    auto& target = lines[run.line].words;
    target = wordsOutside(target, run.box);
    for (auto& word : words) target.push_back(std::move(word));
    std::stable_sort(target.begin(), target.end(), [](const ReadWord& a, const ReadWord& b) { return a.box.left < b.box.left; });
  }
  api.SetPageSegMode(static_cast<tesseract::PageSegMode>(pageSegmentationMode));
}

}  // namespace pictova
