// Any bytes as recognised text: every detection rule and the word rule run on them as one line,
// as the lines between their line breaks, and cut into lines of a length the first byte picks.
// Every rectangle must have an area and lie on the characters of one line (covers may reach a
// tenth of the line's height past them, within the bitmap). A rule that takes too
// long shows up as a timeout.

#include <unicode/utf8.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/Log.h"
#include "text/TextDetection.h"

namespace {

using namespace pictova;

constexpr int kBitmapWidth = 1000;
constexpr int kBitmapHeight = 1000;

void check(bool condition, const char* what) {
  if (condition) return;
  std::fprintf(stderr, "detection_rules: %s\n", what);
  std::abort();
}

// The lines stacked in rows of equal height; in each, every character (every ill-formed byte
// too) has a cell of equal width, spaces excepted, as a recogniser reports them.
std::vector<TextObservation> observationsOf(const std::vector<std::string_view>& lines) {
  std::vector<TextObservation> observations;
  const double rowHeight = 1.0 / double(lines.size());
  for (std::size_t l = 0; l < lines.size(); ++l) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(lines[l].data());
    const std::int32_t length = std::int32_t(lines[l].size());
    std::vector<std::pair<std::int32_t, std::int32_t>> cells;
    for (std::int32_t index = 0; index < length;) {
      std::int32_t start = index;
      UChar32 c = 0;
      U8_NEXT(bytes, index, length, c);
      cells.push_back({start, c == ' ' ? -1 : index});
    }
    const double cellWidth = 1.0 / double(std::max<std::size_t>(1, cells.size()));
    std::vector<RecognizedCharacter> characters;
    for (std::size_t i = 0; i < cells.size(); ++i) {
      if (cells[i].second < 0) continue;
      // Rows are counted from the top; boxes have their origin at the bottom left.
      characters.push_back({std::size_t(cells[i].first), std::size_t(cells[i].second),
                            {double(i) * cellWidth, 1.0 - double(l + 1) * rowHeight + rowHeight / 4,
                             cellWidth * 0.8, rowHeight / 2}});
    }
    TextObservation observation;
    observation.candidates.emplace_back(std::string(lines[l]), std::move(characters));
    observations.push_back(std::move(observation));
  }
  return observations;
}

// Whether the rectangle (bitmap pixels) lies on the characters of one line, reaching past them
// by at most `reach` of their height (and a pixel) on every side, within the bitmap.
bool onOneLine(const TextRect& rect, std::size_t lineCount, double reach = 0) {
  const double rowHeight = double(kBitmapHeight) / double(lineCount);
  const double epsilon = 1e-6 * kBitmapHeight;
  const double margin = reach > 0 ? std::max(1.0, reach * rowHeight / 2) + epsilon : epsilon;
  for (std::size_t l = 0; l < lineCount; ++l) {
    double bottom = kBitmapHeight - double(l + 1) * rowHeight + rowHeight / 4;
    if (rect.y >= bottom - margin && rect.maxY() <= bottom + rowHeight / 2 + margin) {
      return rect.x >= -epsilon && rect.maxX() <= kBitmapWidth + epsilon && rect.y >= -epsilon &&
             rect.maxY() <= kBitmapHeight + epsilon;
    }
  }
  return false;
}

void detectIn(const std::vector<std::string_view>& lines) {
  if (lines.empty()) return;
  const auto observations = observationsOf(lines);
  const TextDetectionResult result = detectText(observations, {}, kBitmapWidth, kBitmapHeight, 1.0);
  check(result.detectedText.size() == lines.size(), "a line is missing from the detected text");
  for (const auto& item : result.sensitive) {
    check(item.rect.hasPositiveArea(), "a sensitive rectangle without area");
    // Covers reach a tenth of the line's height past the characters.
    check(onOneLine(item.rect, lines.size(), 0.1), "a sensitive rectangle off the characters of its line");
  }
  for (const auto& word : result.words) {
    check(word.hasPositiveArea(), "a word rectangle without area");
    check(onOneLine(word, lines.size()), "a word rectangle off the characters of its line");
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  log::setUp({{}, false});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  detectIn({text});

  std::vector<std::string_view> lines;
  for (std::size_t start = 0;;) {
    std::size_t end = text.find('\n', start);
    lines.push_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  if (lines.size() > 1) detectIn(lines);

  if (size > 1) {
    const std::size_t width = std::size_t(data[0] % 64) + 1;
    lines.clear();
    for (std::size_t start = 1; start < size; start += width) lines.push_back(text.substr(start, width));
    detectIn(lines);
  }
  return 0;
}
