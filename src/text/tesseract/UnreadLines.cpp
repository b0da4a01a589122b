#include "text/tesseract/UnreadLines.h"

#include <tesseract/baseapi.h>

#include <algorithm>
#include <cstddef>
#include <numeric>

#include "text/tesseract/RegionReader.h"

namespace pictova {

namespace {

// Darker than this is ink (the band is dark text on light).
constexpr std::uint8_t kInkBelow = 128;
// A line is this many characters or more; fewer is an icon, a bullet or a box's corner.
constexpr std::size_t kFewestCharacters = 4;
// More candidate lines than this in one band is no text the layout dropped but a picture (a photo,
// a chart): none of it is read.
constexpr std::size_t kMostLines = 24;
constexpr std::size_t kMostCharacters = 2000;


// The boxes of the connected pieces of ink (8-connected) that lie outside every read box.
std::vector<PixelBox> unreadInk(const std::uint8_t* band, int width, int height, const std::vector<std::uint8_t>& read) {
  struct Run {
    int y, left, right;  // [left, right)
  };
  std::vector<Run> runs;
  std::vector<std::size_t> parent;
  auto find = [&](std::size_t r) {
    while (parent[r] != r) r = parent[r] = parent[parent[r]];
    return r;
  };
  std::size_t previousBegin = 0, previousEnd = 0;
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* row = band + std::size_t(y) * width;
    const std::uint8_t* readRow = read.data() + std::size_t(y) * width;
    const std::size_t begin = runs.size();
    for (int x = 0; x < width;) {
      if (row[x] >= kInkBelow || readRow[x]) {
        ++x;
        continue;
      }
      const int left = x;
      while (x < width && row[x] < kInkBelow && !readRow[x]) ++x;
      runs.push_back({y, left, x});
      parent.push_back(runs.size() - 1);
    }
    // Runs of the row above that touch, diagonals included, are of the same piece.
    std::size_t above = previousBegin;
    for (std::size_t r = begin; r < runs.size(); ++r) {
      while (above < previousEnd && runs[above].right < runs[r].left) ++above;
      for (std::size_t a = above; a < previousEnd && runs[a].left <= runs[r].right; ++a) {
        const std::size_t x = find(a), z = find(r);
        if (x != z) parent[std::max(x, z)] = std::min(x, z);
      }
    }
    previousBegin = begin;
    previousEnd = runs.size();
  }
  std::vector<PixelBox> boxes;
  std::vector<std::ptrdiff_t> boxOf(runs.size(), -1);
  for (std::size_t r = 0; r < runs.size(); ++r) {
    const std::size_t root = find(r);
    const PixelBox run{runs[r].left, runs[r].y, runs[r].right, runs[r].y + 1};
    if (boxOf[root] < 0) {
      boxOf[root] = std::ptrdiff_t(boxes.size());
      boxes.push_back(run);
    } else {
      PixelBox& box = boxes[std::size_t(boxOf[root])];
      box = box.unitedWith(run);
    }
  }
  return boxes;
}

}  // namespace

void readUnreadLines(tesseract::TessBaseAPI& api, std::vector<ReadLine>& lines, const std::uint8_t* band, int width,
                     int height, double scale, int pageSegmentationMode) {
  // The band's text size: the median height of the words read.
  std::vector<int> heights;
  for (const auto& line : lines) {
    for (const auto& word : line.words) {
      if (!word.symbols.empty()) heights.push_back(word.box.height());
    }
  }
  if (heights.empty()) return;
  std::nth_element(heights.begin(), heights.begin() + std::ptrdiff_t(heights.size() / 2), heights.end());
  const int textHeight = heights[heights.size() / 2];
  if (textHeight < 4) return;

  // Everything read, with a margin for the anti-aliased edges of its letters.
  std::vector<std::uint8_t> read(std::size_t(width) * height, 0);
  const int margin = std::max(2, textHeight / 4);
  for (const auto& line : lines) {
    for (const auto& word : line.words) {
      if (word.symbols.empty()) continue;
      const int top = std::max(0, word.box.top - margin), bottom = std::min(height, word.box.bottom + margin);
      const int left = std::max(0, word.box.left - margin), right = std::min(width, word.box.right + margin);
      for (int y = top; y < bottom; ++y) std::fill_n(read.begin() + std::ptrdiff_t(y) * width + left, std::max(0, right - left), 1);
    }
  }

  // Pieces of ink the size of characters of the band's text: not dots and commas (they lie inside
  // a line's box anyway), not rules, frames or pictures.
  std::vector<PixelBox> characters;
  for (const auto& box : unreadInk(band, width, height, read)) {
    if (box.height() * 20 < textHeight * 7 || box.height() * 2 > textHeight * 3 || box.width() * 2 > textHeight * 5) {
      continue;
    }
    characters.push_back(box);
  }
  // So many is a picture (a photo, a chart), not text the layout dropped; grouping them would take
  // long.
  if (characters.size() > kMostCharacters) return;
  std::sort(characters.begin(), characters.end(), [](const PixelBox& a, const PixelBox& b) { return a.left < b.left; });

  // Characters side by side on a row, less than a character apart, make a line.
  struct Candidate {
    PixelBox box;
    std::size_t characters = 0;
  };
  std::vector<Candidate> candidates;
  for (const auto& character : characters) {
    Candidate* joined = nullptr;
    for (auto& candidate : candidates) {
      const PixelBox& box = candidate.box;
      const int shared = std::min(box.bottom, character.bottom) - std::max(box.top, character.top);
      if (shared * 2 < std::min(box.height(), character.height())) continue;
      const int gap = character.left - box.right;
      if (gap > textHeight || character.left < box.left) continue;
      const PixelBox united = box.unitedWith(character);
      if (united.height() * 2 > textHeight * 3) continue;
      if (!joined || box.right > joined->box.right) joined = &candidate;
    }
    if (joined) {
      joined->box = joined->box.unitedWith(character);
      ++joined->characters;
    } else {
      candidates.push_back({character, 1});
    }
  }
  std::erase_if(candidates, [&](const Candidate& c) {
    return c.characters < kFewestCharacters || c.box.width() < 2 * textHeight;
  });
  if (candidates.empty() || candidates.size() > kMostLines) return;

  api.SetPageSegMode(tesseract::PSM_SINGLE_LINE);
  for (const auto& candidate : candidates) {
    std::vector<ReadWord> words = readRegion(api, candidate.box, band, width, height, scale, RegionWords::separate);
    std::erase_if(words, [](const ReadWord& word) { return word.symbols.empty(); });
    // Read as a single line, an enlarged row of digits and full stops now and then gives nothing
    // at all; read as a raw line, without the line finding, it gives its text.
    if (words.empty()) {
      api.SetPageSegMode(tesseract::PSM_RAW_LINE);
      words = readRegion(api, candidate.box, band, width, height, scale, RegionWords::separate);
      std::erase_if(words, [](const ReadWord& word) { return word.symbols.empty(); });
      api.SetPageSegMode(tesseract::PSM_SINGLE_LINE);
    }
    if (words.empty()) continue;
    // Characters dropped inside a line ("13:55" of "[26/Dec/2026:13:55:48") go back into it; a
    // line dropped whole is a line of its own.
    ReadLine* row = nullptr;
    int nearest = 2 * textHeight;
    for (auto& line : lines) {
      for (const auto& word : line.words) {
        const int shared = std::min(word.box.bottom, candidate.box.bottom) - std::max(word.box.top, candidate.box.top);
        if (shared * 2 < std::min(word.box.height(), candidate.box.height())) continue;
        const int gap = std::max(word.box.left - candidate.box.right, candidate.box.left - word.box.right);
        if (gap < nearest) {
          nearest = gap;
          row = &line;
        }
      }
    }
    if (!row) {
      lines.push_back({std::move(words)});
      continue;
    }
    for (auto& word : words) row->words.push_back(std::move(word));
    std::stable_sort(row->words.begin(), row->words.end(), [](const ReadWord& a, const ReadWord& b) { return a.box.left < b.box.left; });
  }
  api.SetPageSegMode(static_cast<tesseract::PageSegMode>(pageSegmentationMode));
}

}  // namespace pictova
