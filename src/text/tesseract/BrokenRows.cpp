#include "text/tesseract/BrokenRows.h"

#include <tesseract/baseapi.h>

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <string>
#include <utility>

#include "text/tesseract/InkFitting.h"
#include "text/tesseract/RegionReader.h"

namespace pictova {

namespace {

struct Placed {
  std::size_t line;
  PixelBox box;
  std::vector<PixelBox> symbols;
  bool punctuationOnly;  // a colon or comma left between the pieces of an address
};


std::size_t symbolsOf(const std::vector<ReadWord>& words) {
  std::size_t count = 0;
  for (const auto& word : words) count += word.symbols.size();
  return count;
}

// How many characters the pieces hold between them. Layout analysis now and then reads the top
// of a few digits as a line and their bottom as another ("55" above "5" for the "55" of "5557"):
// a character whose centre lies in a character counted before is counted once.
std::size_t charactersOf(const std::vector<Placed>& placed, const std::vector<std::size_t>& pieces) {
  std::vector<PixelBox> counted;
  for (const std::size_t piece : pieces) {
    for (const auto& symbol : placed[piece].symbols) {
      const int centre = (symbol.left + symbol.right) / 2;
      const bool twice = std::any_of(counted.begin(), counted.end(), [&](const PixelBox& other) {
        return centre >= other.left && centre < other.right;
      });
      if (!twice) counted.push_back(symbol);
    }
  }
  return counted.size();
}

// Whether two words beside each other are of one size, as the words of a row are; a box the
// first pass stretched over two lines is no piece. A piece holding only the top or the bottom of
// its characters is smaller than the row, but lies inside it, and the row's box is of the band's
// usual height. The height of their row, or 0 if they are not of one.
int rowHeightOf(const PixelBox& a, const PixelBox& b, int usualHeight) {
  const int lower = std::min(a.height(), b.height()), higher = std::max(a.height(), b.height());
  if (lower <= 0) return 0;
  if (higher * 2 <= lower * 3) return lower;
  const PixelBox& row = a.height() > b.height() ? a : b;
  const PixelBox& piece = a.height() > b.height() ? b : a;
  const bool inside = piece.top >= row.top - 1 && piece.bottom <= row.bottom + 1;
  return inside && lower * 2 >= higher && higher * 4 <= usualHeight * 5 ? higher : 0;
}

// The nearest word right of placed[i] on its row, when it continues it as a piece of another
// first-pass line: -1 if there is none.
std::ptrdiff_t nextPiece(const std::vector<Placed>& placed, std::size_t i, const std::uint8_t* band, int width,
                         int height, int usualHeight) {
  const PixelBox& a = placed[i].box;
  // Punctuation of a's own line between it and the next piece is passed over: the seam takes it in.
  std::ptrdiff_t nearest = -1;
  for (std::size_t j = 0; j < placed.size(); ++j) {
    const PixelBox& b = placed[j].box;
    const int shared = std::min(a.bottom, b.bottom) - std::max(a.top, b.top);
    if (j == i || b.left < a.right - 1 || shared * 2 < std::min(a.height(), b.height())) continue;
    if (placed[j].line == placed[i].line && placed[j].punctuationOnly) continue;
    if (nearest < 0 || b.left < placed[std::size_t(nearest)].box.left) nearest = std::ptrdiff_t(j);
  }
  if (nearest < 0 || placed[std::size_t(nearest)].line == placed[i].line) return -1;
  const PixelBox& b = placed[std::size_t(nearest)].box;
  const int rowHeight = rowHeightOf(a, b, usualHeight);
  if (rowHeight == 0) return -1;
  const int gap = b.left - a.right;
  if (gap * 5 <= rowHeight) return nearest;
  if (gap <= 3 * rowHeight && inkBetween(a, b, band, width, height)) return nearest;
  return -1;
}

}  // namespace

void readBrokenRowsAgain(tesseract::TessBaseAPI& api, std::vector<ReadLine>& lines, const std::uint8_t* band, int width,
                         int height, const TesseractOptions& options) {
  std::vector<Placed> placed;
  for (std::size_t l = 0; l < lines.size(); ++l) {
    for (const auto& word : lines[l].words) {
      if (word.symbols.empty()) continue;
      const std::string text = word.text();
      const bool punctuationOnly =
          std::none_of(text.begin(), text.end(), [](unsigned char c) { return std::isalnum(c) || c >= 0x80; });
      std::vector<PixelBox> symbols;
      for (const auto& symbol : word.symbols) symbols.push_back(symbol.box);
      placed.push_back({l, word.box, std::move(symbols), punctuationOnly});
    }
  }
  if (placed.empty()) return;
  // The height of the band's words: the median of their boxes.
  std::vector<int> heights;
  for (const auto& piece : placed) heights.push_back(piece.box.height());
  std::nth_element(heights.begin(), heights.begin() + std::ptrdiff_t(heights.size() / 2), heights.end());
  const int usualHeight = heights[heights.size() / 2];
  std::vector<std::pair<std::size_t, std::size_t>> seams;
  for (std::size_t i = 0; i < placed.size(); ++i) {
    if (const auto j = nextPiece(placed, i, band, width, height, usualHeight); j >= 0) seams.emplace_back(i, std::size_t(j));
  }
  if (seams.empty()) return;
  // The lines a row was cut into become one again.
  std::vector<std::size_t> root(lines.size());
  for (std::size_t l = 0; l < lines.size(); ++l) root[l] = l;
  auto find = [&](std::size_t l) {
    while (root[l] != l) l = root[l] = root[root[l]];
    return l;
  };
  // The two pieces either side of a seam are read again together, with what was dropped between
  // them; seams of one row that touch, or have no more than a character between them (a colon
  // the first pass read as a word of its own), are read as one.
  struct Seam {
    std::size_t line;
    PixelBox box;
    std::vector<std::size_t> pieces;
  };
  std::vector<Seam> regions;
  for (const auto& [i, j] : seams) {
    const std::size_t a = find(placed[i].line), b = find(placed[j].line);
    if (a != b) root[std::max(a, b)] = std::min(a, b);
    regions.push_back({placed[i].line, placed[i].box.unitedWith(placed[j].box), {i, j}});
  }
  std::sort(regions.begin(), regions.end(), [](const Seam& a, const Seam& b) { return a.box.left < b.box.left; });
  for (bool merged = true; merged;) {
    merged = false;
    for (std::size_t r = 0; r < regions.size() && !merged; ++r) {
      for (std::size_t q = r + 1; q < regions.size() && !merged; ++q) {
        PixelBox& a = regions[r].box;
        const PixelBox& b = regions[q].box;
        const int shared = std::min(a.bottom, b.bottom) - std::max(a.top, b.top);
        const int lower = std::min(a.height(), b.height());
        if (shared * 2 < lower || b.left - a.right > lower || a.left - b.right > lower) continue;
        a = a.unitedWith(b);
        regions[r].pieces.insert(regions[r].pieces.end(), regions[q].pieces.begin(), regions[q].pieces.end());
        regions.erase(regions.begin() + std::ptrdiff_t(q));
        merged = true;
      }
    }
  }
  // The top of a few characters read as a line above the bottom of the last of them ("555" and
  // "5" for "5558"): a region takes in the words of its row that overlap it, and is read with
  // them.
  for (auto& region : regions) {
    for (bool grown = true; grown;) {
      grown = false;
      for (std::size_t k = 0; k < placed.size(); ++k) {
        const PixelBox& box = placed[k].box;
        if (std::find(region.pieces.begin(), region.pieces.end(), k) != region.pieces.end()) continue;
        const int shared = std::min(region.box.bottom, box.bottom) - std::max(region.box.top, box.top);
        const int rowHeight = region.box.height();
        if (shared * 2 < std::min(rowHeight, box.height()) || box.height() * 2 > rowHeight * 3) continue;
        if (box.left >= region.box.right || box.right <= region.box.left) continue;
        region.box = region.box.unitedWith(box);
        region.pieces.push_back(k);
        grown = true;
      }
    }
  }
  api.SetPageSegMode(tesseract::PSM_SINGLE_LINE);
  for (auto& region : regions) {
    const PixelBox& seam = region.box;
    std::vector<ReadWord> words = readRegion(api, seam, band, width, height, options.secondLookScale, RegionWords::separate);
    const std::size_t characters = symbolsOf(words);
    std::sort(region.pieces.begin(), region.pieces.end());
    region.pieces.erase(std::unique(region.pieces.begin(), region.pieces.end()), region.pieces.end());
    const std::size_t before = charactersOf(placed, region.pieces);
    // The new reading is taken when it holds at least as much as the pieces did.
    if (characters < before) continue;
    // Character by character: what was read at the seam gives way, what was read beside it on
    // either side stays. A line that gave up characters to the new reading is part of the row too.
    for (std::size_t l = 0; l < lines.size(); ++l) {
      const std::size_t symbols = symbolsOf(lines[l].words);
      lines[l].words = wordsOutside(lines[l].words, seam);
      if (symbolsOf(lines[l].words) == symbols) continue;
      const std::size_t a = find(l), b = find(region.line);
      if (a != b) root[std::max(a, b)] = std::min(a, b);
    }
    auto& target = lines[region.line].words;
    for (auto& word : words) {
      std::erase_if(word.symbols, [&](const ReadSymbol& symbol) { return !seam.holdsCentreOf(symbol.box); });
      if (word.symbols.empty()) continue;
      word.fitBoxToSymbols();
      target.push_back(std::move(word));
    }
  }
  api.SetPageSegMode(static_cast<tesseract::PageSegMode>(options.pageSegmentationMode));
  for (std::size_t l = 0; l < lines.size(); ++l) {
    const std::size_t r = find(l);
    if (r == l) continue;
    for (auto& word : lines[l].words) lines[r].words.push_back(std::move(word));
    lines[l].words.clear();
  }
  for (auto& line : lines) {
    std::stable_sort(line.words.begin(), line.words.end(), [](const ReadWord& a, const ReadWord& b) { return a.box.left < b.box.left; });
  }
  lines.erase(std::remove_if(lines.begin(), lines.end(), [](const ReadLine& line) { return line.words.empty(); }), lines.end());
}

}  // namespace pictova
