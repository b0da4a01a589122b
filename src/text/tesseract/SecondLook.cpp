#include "text/tesseract/SecondLook.h"

#include <tesseract/baseapi.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstddef>
#include <iterator>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "text/SensitiveWords.h"
#include "text/TextDetection.h"
#include "text/tesseract/GreyImage.h"
#include "text/tesseract/InkFitting.h"
#include "text/tesseract/LineSpacing.h"
#include "text/tesseract/RegionReader.h"
#include "text/tesseract/TesseractLineReader.h"

namespace pictova {

namespace {

// Characters in the longest string of digit groups the rules find: a card in hyphenated groups
// and a little more.
constexpr double kLongestDigitGroups = 24;

// A dotted number with a group of four digits or more, as an address that lost a full stop reads.
bool hasLostStop(std::string_view text) {
  if (text.find('.') == std::string_view::npos) return false;
  int run = 0;
  for (unsigned char c : text) {
    run = std::isdigit(c) ? run + 1 : 0;
    if (run >= 4) return true;
  }
  return false;
}

bool hasLostStop(const std::vector<ReadWord>& words) {
  return std::any_of(words.begin(), words.end(), [](const ReadWord& word) { return hasLostStop(word.text()); });
}

// A word glued to its neighbours by punctuation (a line of compact JSON, a quoted value, an address
// in angle brackets) is looked at piece by piece. Read again whole, limited to an address's or a
// key's characters, its quotes and braces are lost and its pieces run together into nonsense.

std::vector<ReadWord> segmentsOf(const ReadWord& word) {
  std::vector<ReadWord> segments;
  ReadWord current;
  auto flush = [&] {
    if (current.symbols.empty()) return;
    current.fitBoxToSymbols();
    segments.push_back(std::move(current));
    current = {};
  };
  // Two addresses the first pass read as one word ("...EXAMPLE.ORG,JOHN.BERG@..."): the comma or
  // semicolon between them parts them too.
  std::size_t ats = 0, atsSeen = 0;
  for (const auto& symbol : word.symbols) ats += symbol.text == "@";
  for (const auto& symbol : word.symbols) {
    atsSeen += symbol.text == "@";
    const bool betweenAddresses = (symbol.text == "," || symbol.text == ";") && atsSeen > 0 && atsSeen < ats;
    if (isSeparator(symbol.text) || betweenAddresses) {
      flush();
    } else {
      current.symbols.push_back(symbol);
    }
  }
  flush();
  return segments;
}

}  // namespace

std::optional<std::vector<ReadWord>> withAtOf(std::vector<ReadWord> limited, const std::vector<ReadWord>& unlimited) {
  bool placed = false;
  for (const auto& word : unlimited) {
    for (const auto& symbol : word.symbols) {
      if (symbol.text != "@") continue;
      const int centre = (symbol.box.left + symbol.box.right) / 2;
      for (auto& target : limited) {
        auto& symbols = target.symbols;
        for (std::size_t i = 0; i < symbols.size() && !placed; ++i) {
          const PixelBox& box = symbols[i].box;
          if (centre >= box.left && centre < box.right) {
            // On a "G" or a "Q": that was the "@". On another letter, the "@" went into its box
            // (boxes of letters that touch share their edges): it goes in on the nearer side.
            if (symbols[i].text == "G" || symbols[i].text == "Q") {
              symbols[i].text = "@";
            } else {
              const std::size_t at = 2 * centre < box.left + box.right ? i : i + 1;
              symbols.insert(symbols.begin() + std::ptrdiff_t(at), ReadSymbol{"@", symbol.box});
            }
            placed = true;
          } else if (i + 1 < symbols.size() && centre >= box.right && centre < symbols[i + 1].box.left) {
            symbols.insert(symbols.begin() + std::ptrdiff_t(i) + 1, ReadSymbol{"@", symbol.box});
            placed = true;
          }
        }
      }
    }
  }
  if (!placed) return std::nullopt;
  return limited;
}

bool betweenNames(const std::vector<ReadWord>& words) {
  for (const auto& word : words) {
    const std::string text = word.text();
    const auto at = text.find('@');
    if (at == std::string::npos) continue;
    if (at < 3 || text.size() < at + 4) return false;
    const auto letter = [](char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; };
    return std::all_of(text.begin() + std::ptrdiff_t(at) + 1, text.begin() + std::ptrdiff_t(at) + 4, letter) &&
           std::any_of(text.begin() + std::ptrdiff_t(at) - 3, text.begin() + std::ptrdiff_t(at), letter);
  }
  return false;
}

std::optional<std::vector<ReadWord>> withEarlierAt(std::vector<ReadWord> reading, const std::vector<ReadWord>& earlier) {
  std::optional<std::vector<ReadWord>> joined = withAtOf(std::move(reading), earlier);
  if (!joined) return std::nullopt;
  if (betweenNames(*joined)) return joined;
  for (auto& word : *joined) {
    auto& symbols = word.symbols;
    for (std::size_t at = 0; at < symbols.size(); ++at) {
      if (symbols[at].text != "@") continue;
      // The other side of the character beside it: the one after it, or the one before it.
      for (const std::size_t other : {at + 1, at - 1}) {
        if (other >= symbols.size()) continue;  // (at - 1 wraps round at the start)
        std::swap(symbols[at].text, symbols[other].text);
        if (betweenNames(*joined)) return joined;
        std::swap(symbols[at].text, symbols[other].text);
      }
      return std::nullopt;
    }
  }
  return std::nullopt;
}

namespace {

bool holdsAWholeAddress(const std::vector<ReadWord>& words) {
  return std::any_of(words.begin(), words.end(), [](const ReadWord& w) { return holdsWholeAddress(w.text()); });
}

bool holdsAnAt(const std::vector<ReadWord>& words) {
  return std::any_of(words.begin(), words.end(), [](const ReadWord& w) { return w.text().find('@') != std::string::npos; });
}

// A region whose "@" the first pass saw and the limited reading (`words`) lost, read again for the
// whole address. Read without the limit, it may come back; only a reading that holds the whole
// address is taken (a key's "0" is as often read as "@" without the limit). Another enlargement
// places the pixels of small capitals differently ("WEI_BERGGACMEIO" at the second look's, whole
// at three quarters of it). Lost at every enlargement, the "@" the first pass saw goes back where
// it stood, when it stands between a name and a domain; the patterns for misread addresses take
// it from there ("WELLOPEZ@ACME1O").
void readLostAtAgain(tesseract::TessBaseAPI& api, const PixelBox& box, const std::uint8_t* band, int width, int height,
                     const TesseractOptions& options, const std::vector<ReadLine>& lines, std::vector<ReadWord>& words) {
  // Whether the reading at this enlargement, limited or not (or the limited one with the other's
  // "@"), holds the whole address; that reading is taken.
  auto readWhole = [&](std::vector<ReadWord> limited, double scale) {
    api.SetVariable("tessedit_char_whitelist", "");
    std::vector<ReadWord> unlimited = readRegion(api, box, band, width, height, scale, RegionWords::joined);
    if (holdsAWholeAddress(limited)) {
      words = std::move(limited);
    } else if (holdsAWholeAddress(unlimited)) {
      words = std::move(unlimited);
    } else if (std::optional<std::vector<ReadWord>> joined = withAtOf(limited, unlimited); joined && holdsAWholeAddress(*joined)) {
      words = std::move(*joined);
    } else {
      return false;
    }
    return true;
  };
  if (readWhole(words, options.secondLookScale)) return;
  for (double factor : {0.75, 1.5}) {
    const double scale = options.secondLookScale * factor;
    if (options.secondLookWhitelist) api.SetVariable("tessedit_char_whitelist", charactersOf(SensitiveWordShape::address));
    if (readWhole(readRegion(api, box, band, width, height, scale, RegionWords::joined), scale)) return;
  }
  if (std::optional<std::vector<ReadWord>> joined = withEarlierAt(words, wordsInside(lines, box))) words = std::move(*joined);
}

}  // namespace

void readSensitiveWordsAgain(tesseract::TessBaseAPI& api, std::vector<ReadLine>& lines, const std::uint8_t* band,
                             int width, int height, const TesseractOptions& options) {
  struct Region {
    std::size_t line;
    PixelBox box;
    std::string text;
    std::optional<SensitiveWordShape> readAs;  // pieces of one string, read as what they make together
    SensitiveWordShape shape() const { return readAs ? *readAs : sensitiveWordShape(text); }
  };
  std::vector<Region> regions;
  const auto spacings = lineSpacings(lines);
  // Grown only over gaps clearly narrower than a space: everything in a region is read as one word.
  auto grown = [&](std::size_t l, const PixelBox& box, SensitiveWordShape shape) {
    const LineSpacing& spacing = spacings[l];
    int wordHeight = box.height();
    double letterGap = spacing.widestGapInsideWord(wordHeight);
    const double colonGap = spacing.widestGapAfterColon(wordHeight);
    // A key in a monospaced cell of proportional text: narrow letters leave wide margins in
    // their cells ("j7"), wider than the proportional letter gaps around it.
    if (spacing.pitch > 0 && !spacing.monospaced && shape == SensitiveWordShape::identifier) {
      letterGap = std::max(letterGap, spacing.pitch * 0.6);
    }
    return grownOverInk(box, letterGap, colonGap, band, width, height);
  };
  // Nor does a grown box reach over the quotes and angle brackets of its line (of its own word or
  // the words beside it): the letters of a compact JSON line are a letter gap apart throughout.
  std::vector<std::vector<PixelBox>> separatorsOnLine(lines.size());
  for (std::size_t l = 0; l < lines.size(); ++l) {
    for (const auto& word : lines[l].words) {
      for (const auto& symbol : word.symbols) {
        if (isSeparator(symbol.text)) separatorsOnLine[l].push_back(symbol.box);
      }
    }
  }
  auto withinSeparators = [&](std::size_t l, const PixelBox& word, PixelBox box) {
    for (const auto& separator : separatorsOnLine[l]) {
      if (std::min(separator.bottom, word.bottom) <= std::max(separator.top, word.top)) continue;
      if (separator.right <= word.left) box.left = std::max(box.left, separator.right);
      if (separator.left >= word.right) box.right = std::min(box.right, separator.left);
    }
    return box;
  };
  for (std::size_t l = 0; l < lines.size(); ++l) {
    for (const auto& word : lines[l].words) {
      for (auto& segment : segmentsOf(word)) {
        const std::string text = segment.text();
        if (!looksSensitive(text)) continue;
        // A comma or semicolon after a whole address stays out of its region: read again with an
        // address's characters, its ink would join the address and close the space to the next
        // word ("...EXAMPLE.ORG, JOHN..." read "ORGJOHN"). After a part of one it may be a full
        // stop misread ("yuki_smith55@cor, example.org"), and stays in.
        int rightLimit = std::numeric_limits<int>::max();
        auto punctuation = [](const ReadSymbol& symbol) { return symbol.text == "," || symbol.text == ";"; };
        if (segment.symbols.size() > 1 && punctuation(segment.symbols.back()) && isWholeAddress(text.substr(0, text.size() - 1))) {
          rightLimit = segment.symbols.back().box.left;
          segment.symbols.pop_back();
        }
        // So does a label glued to a whole address before it ("To:olga_tanaka@studio.design"): the
        // region starts after its colon.
        int leftLimit = std::numeric_limits<int>::min();
        std::string regionText = text;
        // The last colon before the "@", counted in characters (a label may hold letters of more
        // than one byte).
        std::optional<std::size_t> colon;
        for (std::size_t i = 0; i < segment.symbols.size() && segment.symbols[i].text != "@"; ++i) {
          if (segment.symbols[i].text == ":") colon = i;
        }
        if (colon && *colon + 1 < segment.symbols.size()) {
          std::string after;
          for (std::size_t i = *colon + 1; i < segment.symbols.size(); ++i) after += segment.symbols[i].text;
          if (after.find('@') != std::string::npos && isWholeAddress(after)) {
            leftLimit = segment.symbols[*colon].box.right;
            segment.symbols.erase(segment.symbols.begin(), segment.symbols.begin() + std::ptrdiff_t(*colon) + 1);
            regionText = after;
          }
        }
        segment.fitBoxToSymbols();
        const SensitiveWordShape shape = sensitiveWordShape(regionText);
        PixelBox box = withinSeparators(l, segment.box, grown(l, segment.box, shape));
        // Digit groups are short (a card's nineteen characters, a time's twelve): a box grown far
        // past that took the rest of a line whose words the first pass lost, and read with
        // digits only, it would lose them all ("222:11:23.754.:1.:.248..:" for a line of JSON).
        if (shape == SensitiveWordShape::digitGroups) {
          const double perCharacter = double(segment.box.width()) / double(segment.symbols.size());
          const int most = int(std::ceil(perCharacter * kLongestDigitGroups));
          if (box.width() > most) {
            const int extra = std::max(0, most - segment.box.width());
            box.left = std::max(box.left, segment.box.left - extra);
            box.right = std::min(box.right, segment.box.right + extra);
          }
        }
        box.right = std::min(box.right, rightLimit);
        box.left = std::max(box.left, leftLimit);
        regions.push_back({l, box, regionText, std::nullopt});
      }
    }
  }
  // An IPv6 address whose colons the first pass dropped comes in pieces, none of which need look
  // sensitive ("fe80", "jee:", "435e:78e" and "9b2" for "fe80::4ee:435e:78e7:a9b2"), sometimes
  // on lines of their own, and the ink it dropped lies between them. So does a key whose
  // underscores and a letter beside them were dropped ("glpat-gdzhkuux7s", "gf2TD8Q2-mNrK2:",
  // "__Pyeyan"). Such pieces side by side (a hairline apart, or with ink the first pass read
  // nothing from between them) are read again as one: as hexadecimal groups when together they
  // hold a colon and three digits, as a key when they hold 24 characters of one with digits among
  // them. Words a blank space apart (a time before a word) are no pieces of one string.
  struct Placed {
    std::size_t line;
    const ReadWord* word;
  };
  std::vector<Placed> placed;
  for (std::size_t l = 0; l < lines.size(); ++l) {
    for (const auto& word : lines[l].words) {
      if (!word.symbols.empty()) placed.push_back({l, &word});
    }
  }
  // Characters of a key, and at most one colon (a label before it, or a letter misread): a piece
  // of an address is no piece of a key.
  auto keyPiece = [](const std::string& text) {
    return !text.empty() && std::count(text.begin(), text.end(), ':') <= 1 &&
           std::all_of(text.begin(), text.end(), [](unsigned char c) {
             return std::isalnum(c) || c == '_' || c == '-' || c == '/' || c == ':';
           });
  };
  auto readPiecesAgain = [&](auto isPiece, double widestGap, auto readAs) {
    std::vector<bool> piece(placed.size());
    for (std::size_t i = 0; i < placed.size(); ++i) piece[i] = isPiece(placed[i].word->text());
    // The word just right of each piece on its row, when that is a piece with dropped ink between.
    std::vector<std::ptrdiff_t> next(placed.size(), -1);
    std::vector<bool> hasPrevious(placed.size(), false);
    for (std::size_t i = 0; i < placed.size(); ++i) {
      if (!piece[i]) continue;
      const PixelBox& a = placed[i].word->box;
      std::ptrdiff_t nearest = -1;
      for (std::size_t j = 0; j < placed.size(); ++j) {
        const PixelBox& b = placed[j].word->box;
        const int shared = std::min(a.bottom, b.bottom) - std::max(a.top, b.top);
        if (j == i || b.left < a.right || shared * 2 < std::min(a.height(), b.height())) continue;
        if (nearest < 0 || b.left < placed[std::size_t(nearest)].word->box.left) nearest = std::ptrdiff_t(j);
      }
      if (nearest < 0 || !piece[std::size_t(nearest)]) continue;
      const PixelBox& b = placed[std::size_t(nearest)].word->box;
      const int lower = std::min(a.height(), b.height());
      const int higher = std::max(a.height(), b.height());
      // A box the first pass stretched over two lines belongs to no row of pieces.
      if (higher * 2 > lower * 3) continue;
      // A hairline apart, the recogniser split one word ("gf" and "2TD8Q2-mNrK2:"); further,
      // only with dropped ink between. (A line's letter gap would let the words of a tightly set
      // chat bubble run together.)
      const int gap = b.left - a.right;
      const bool split = gap * 5 <= lower;
      if (gap > widestGap * lower || (!split && !inkBetween(a, b, band, width, height))) continue;
      next[i] = nearest;
      hasPrevious[std::size_t(nearest)] = true;
    }
    for (std::size_t i = 0; i < placed.size(); ++i) {
      if (next[i] < 0 || hasPrevious[i]) continue;
      PixelBox box = placed[i].word->box;
      std::string text;
      for (std::ptrdiff_t k = std::ptrdiff_t(i); k >= 0; k = next[std::size_t(k)]) {
        box = box.unitedWith(placed[std::size_t(k)].word->box);
        text += placed[std::size_t(k)].word->text();
        if (text.size() > 160) break;  // no address or key is that long: a row of pieces
      }
      if (auto shape = readAs(text)) {
        regions.push_back({placed[i].line, withinSeparators(placed[i].line, box, grown(placed[i].line, box, *shape)), text, shape});
      }
    }
  };
  auto digitsIn = [](const std::string& text) {
    return std::count_if(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); });
  };
  readPiecesAgain([](const std::string& text) { return looksLikeHexPiece(text); }, 3.0,
                  [&](const std::string& text) -> std::optional<SensitiveWordShape> {
                    if (digitsIn(text) >= 3 && text.find(':') != std::string::npos) return SensitiveWordShape::hexGroups;
                    return std::nullopt;
                  });
  // A dotted number whose full stop the first pass read as a space ("178.23.242" and "88").
  readPiecesAgain(
      [](const std::string& text) {
        return !text.empty() && std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c) || c == '.'; });
      },
      1.0, [&](const std::string& text) -> std::optional<SensitiveWordShape> {
        if (std::count(text.begin(), text.end(), '.') >= 2 && digitsIn(text) >= 4) return SensitiveWordShape::digitGroups;
        return std::nullopt;
      });
  readPiecesAgain(keyPiece, 2.0, [&](const std::string& text) -> std::optional<SensitiveWordShape> {
    if (text.size() >= 24 && digitsIn(text) >= 2) return SensitiveWordShape::identifier;
    return std::nullopt;
  });
  // Regions that overlap (grown over the same ink, or one word split over two lines by the first
  // pass) are read as one.
  for (bool merged = true; merged;) {
    merged = false;
    for (std::size_t i = 0; i < regions.size() && !merged; ++i) {
      for (std::size_t j = i + 1; j < regions.size() && !merged; ++j) {
        PixelBox& a = regions[i].box;
        const PixelBox& b = regions[j].box;
        if (a.left >= b.right || b.left >= a.right || a.top >= b.bottom || b.top >= a.bottom) continue;
        // Only words of one line are one word: read as one line, two lines give nothing at all,
        // and a box the first pass stretched over several lines would swallow their words.
        const int united = std::max(a.bottom, b.bottom) - std::min(a.top, b.top);
        if (united * 2 > std::min(a.height(), b.height()) * 3) continue;
        // Two addresses are two words, however close ("...EXAMPLE.ORG, JOHN.BERG@..."): read as
        // one, the comma and the space between them are lost.
        if (regions[i].text.find('@') != std::string::npos && regions[j].text.find('@') != std::string::npos) continue;
        // Nor is an address (or a part of one with its "@") one word with the numbers beside it: a
        // compact JSON line's time and address, read as one with hexadecimal characters, came out
        // as "f:10:15:18454ee1:fe:E247AEAEE".
        const auto isAddress = [](const Region& r) {
          return r.shape() == SensitiveWordShape::address || r.text.find('@') != std::string::npos;
        };
        const auto isNumber = [](const Region& r) {
          return r.shape() == SensitiveWordShape::hexGroups || r.shape() == SensitiveWordShape::digitGroups;
        };
        if ((isAddress(regions[i]) && isNumber(regions[j])) || (isNumber(regions[i]) && isAddress(regions[j]))) continue;
        a = a.unitedWith(b);
        regions[i].text += regions[j].text;
        if (!regions[i].readAs) regions[i].readAs = regions[j].readAs;
        regions.erase(regions.begin() + std::ptrdiff_t(j));
        merged = true;
      }
    }
  }
  if (regions.empty()) return;

  api.SetPageSegMode(tesseract::PSM_SINGLE_LINE);
  for (const auto& region : regions) {
    const SensitiveWordShape shape = region.shape();
    if (options.secondLookWhitelist) api.SetVariable("tessedit_char_whitelist", charactersOf(shape));
    std::vector<ReadWord> words = readRegion(api, region.box, band, width, height, options.secondLookScale, RegionWords::joined);
    // Dotted numbers whose full stops are faint dots of two pixels lose one now and then
    // ("164.113.39241"); another enlargement places the pixels differently. The reading with the
    // most groups wins.
    if (shape == SensitiveWordShape::digitGroups && hasLostStop(words)) {
      for (double scale : {3.0, 4.0, 1.5}) {
        if (scale == options.secondLookScale) continue;
        std::vector<ReadWord> again = readRegion(api, region.box, band, width, height, scale, RegionWords::joined);
        if (again.empty() || hasLostStop(again)) continue;
        words = std::move(again);
        break;
      }
      // Every enlargement lost a stop that the first pass saw: its reading stays.
      if (hasLostStop(words) && !hasLostStop(region.text)) continue;
    }
    // Limited to an address's or a key's characters, the recogniser now and then reads a small
    // capital "@" as "G" or not at all ("MARIA.SILVAGEXAMPLE.COM") where the first pass saw it
    // (a capital domain cut off at its full stop, "MARIA.SILVA@EXAMPLE", reads as a key).
    if ((shape == SensitiveWordShape::address || shape == SensitiveWordShape::identifier) &&
        region.text.find('@') != std::string::npos && !holdsAnAt(words)) {
      readLostAtAgain(api, region.box, band, width, height, options, lines, words);
    }
    // Read alone, an address the first pass read whole in its line can come out worse
    // ("jerre.silva@x" of "pierre.silva@acme.io" in small bold text): a reading that holds no
    // whole address then leaves the first one be.
    if (holdsWholeAddress(region.text) && !holdsAWholeAddress(words)) continue;
    if (words.empty()) continue;
    // Whatever the first pass read inside the region (on any line) gives way to the new reading;
    // a word the region took the middle of (a value between quotes) falls into what is left on
    // either side.
    for (auto& line : lines) line.words = wordsOutside(line.words, region.box);
    auto& target = lines[region.line].words;
    for (auto& word : words) target.push_back(std::move(word));
    std::stable_sort(target.begin(), target.end(),
                     [](const ReadWord& a, const ReadWord& b) { return a.box.left < b.box.left; });
  }
  api.SetVariable("tessedit_char_whitelist", "");
  api.SetPageSegMode(static_cast<tesseract::PageSegMode>(options.pageSegmentationMode));
}

}  // namespace pictova
