#include "text/TextDetection.h"

#include <unicode/regex.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <memory>

#include "foundation/Log.h"
#include "foundation/SettingsStore.h"

namespace pictova {

namespace {

constexpr std::array<DetectionRuleInfo, 4> kRules{{
    {DetectionRule::emails, "emails", "settings.auto-redact.emails",
     "[A-Z0-9a-z._%+-]+@[A-Za-z0-9.-]+\\.[A-Za-z]{2,6}"},
    {DetectionRule::creditCards, "credit-cards", "settings.auto-redact.credit-cards",
     "([0-9]{3,6}[- ]){3}([0-9]{3,6})?"},
    // IPv4, or hexadecimal digits and colons ending in digits after a colon with something before
    // it. The second half once read "(([a-f0-9:]+:+)+[a-f0-9]+)": the same strings and the same
    // matches, but its nested repetitions tried every way of cutting a run of colons into groups,
    // and a recognised line of 30 colons took minutes.
    {DetectionRule::ipAddresses, "ip-addresses", "settings.auto-redact.ip-addresses",
     "([0-9]{1,3}\\.[0-9]{1,3}\\.[0-9]{1,3}\\.[0-9]{1,3})|([a-f0-9:]+:[a-f0-9]+)"},
    {DetectionRule::apiKeys, "api-keys", "settings.auto-redact.api-keys", "[A-Za-z0-9-_/]{32,}"},
}};

// The characters of what the rules find, for the recogniser's second look. Brackets, bars and
// quotes are what small letters are most often mistaken for; these lists leave them out.
// E-mail addresses: the local part, "@" and the domain.
constexpr const char* kAddressCharacters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789@._%+-";
// A user at a host given by its IPv6 address: the same and the colons.
constexpr const char* kHostAddressCharacters =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789@._%+-:";
// Groups of digits (IPv4 addresses, card numbers, times, dates) with their separators only: a
// low full stop of small text is otherwise often read as "_" or ",".
constexpr const char* kDigitGroupCharacters = "0123456789.:-";
// Hexadecimal groups and colons (IPv6 addresses with a prefix length, MAC addresses): "l" and
// "O" in such a word are "1" and "0".
constexpr const char* kHexGroupCharacters = "0123456789abcdefABCDEF:/";
// Keys and tokens, and whatever else looks sensitive: every character above but "@" (a "0" of a
// key read as "@" would make it an address).
constexpr const char* kIdentifierCharacters =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789._%+-:/";

bool looksLikeDigitGroups(std::string_view text) {
  int digits = 0;
  for (unsigned char c : text) {
    if (std::isdigit(c)) ++digits;
    else if (std::string_view(".,:_-").find(char(c)) == std::string_view::npos) return false;
  }
  return digits >= 3;
}

bool looksLikeHexGroups(std::string_view text) {
  int colons = 0, strangers = 0;
  for (unsigned char c : text) {
    if (c == ':') ++colons;
    // Letters that look like hexadecimal digits, and colons read as "'" or ";".
    else if (!std::isxdigit(c) && std::string_view("lIiOo|/-';").find(char(c)) == std::string_view::npos) ++strangers;
  }
  return colons >= 2 && strangers == 0 && text.size() >= 6;
}

// A line is searched in windows of this many UTF-16 units, each overlapping the next by
// kWindowOverlap. A rule takes time that grows with the square of the length of a run it cannot
// match (a line of colons, or of letters without an "@"); no real line comes near this length.
constexpr int32_t kSearchWindow = 1024;
// Longer than any address; a longer key is found in the next window as well.
constexpr int32_t kWindowOverlap = 256;
// The matcher's time limit for one window, in its own steps (each on the order of a millisecond):
// about ten times what the slowest rule takes on the worst window.
constexpr int32_t kWindowTimeLimit = 500;

// The text as UTF-16 for ICU, with the UTF-8 byte offset of every UTF-16 position.
struct Utf16Text {
  icu::UnicodeString text;
  std::vector<std::size_t> byteOffsets;  // one more than text.length()
};

Utf16Text toUtf16(const std::string& utf8) {
  Utf16Text result;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(utf8.data());
  int32_t length = static_cast<int32_t>(utf8.size());
  int32_t index = 0;
  while (index < length) {
    int32_t start = index;
    UChar32 c = 0;
    U8_NEXT(bytes, index, length, c);
    if (c < 0) c = 0xFFFD;  // an ill-formed sequence reads as one replacement character
    result.text.append(c);
    result.byteOffsets.resize(result.text.length(), static_cast<std::size_t>(start));
  }
  result.byteOffsets.push_back(utf8.size());
  return result;
}

}  // namespace

const std::array<DetectionRuleInfo, 4>& detectionRules() { return kRules; }

const DetectionRuleInfo& detectionRuleInfo(DetectionRule rule) {
  for (const auto& info : kRules) {
    if (info.rule == rule) return info;
  }
  return kRules.front();
}

namespace {

// An IPv6 address (or a piece of one) without the prefix length after it: "4aif:04e2" of
// "4aif:04e2/64".
std::string_view withoutPrefixLength(std::string_view word) {
  const auto slash = word.rfind('/');
  if (slash == std::string_view::npos || slash == 0 || word.size() - slash < 2 || word.size() - slash > 4) return word;
  const std::string_view length = word.substr(slash + 1);
  if (!std::all_of(length.begin(), length.end(), [](unsigned char c) { return std::isdigit(c); })) return word;
  return word.substr(0, slash);
}

}  // namespace

// How far a cover reaches past the recognised box on every side, as a share of its height.
constexpr double kCoverMargin = 0.1;

// Addresses the e-mail rule does not see because the recogniser misread them. Each is covered as
// one word when no cover of the rule already lies on it. Between the labels of a domain a full
// stop may be read twice ("ACME..IO").
//
// An address in capitals whose "@" was read as "G", "Q" or "©" (the rules are matched
// case-insensitively; "(?-i)" turns that off): a local part ending in a letter or digit, that
// letter, then a domain whose first label has three characters or more and a top-level domain
// of two to six letters, the whole word. In capitals an "O" of the top-level domain is often read
// as "0" and an "I" as "1" ("ACME.I0", "ACME.10"), and a question mark after it as "2" or "7".
constexpr std::string_view kCapitalAddressWithMisreadAt =
    "(?-i)(?<![A-Za-z0-9._%+-])[A-Z0-9._%+-]*[A-Z0-9](?:G|Q|\\u00A9)[A-Z0-9][A-Z0-9-]{2,}(?:\\.{1,2}[A-Z0-9-]+)*"
    "\\.{1,2}[A-Z01]{2,6}(?=[27]?(?![A-Za-z0-9@]))";
// An address in capitals whose "@" was lost outright and whose local part holds an underscore
// ("YUKI_SMITHEXAMPLE.COM"): no host name holds one. Ten characters or more before the first full
// stop, so that a constant's name with a member after it ("MAX_ID.NAME") stays.
constexpr std::string_view kCapitalAddressWithLostAt =
    "(?-i)(?<![A-Za-z0-9._%+@-])(?=[A-Z0-9_%+-]{10,}\\.)[A-Z0-9]+_[A-Z0-9_%+-]*[A-Z0-9]{3}(?:\\.{1,2}[A-Z0-9-]+)*"
    "\\.{1,2}(?=[A-Z01]*[A-Z])[A-Z01]{2,6}(?=[27]?(?![A-Za-z0-9@]))";
// An address whose top-level domain has an "O" read as "0" or an "I" as "1" ("ACME.I0",
// "ACME.1O", and "ACME.I07" with its question mark read as "7"): the rule wants letters only there.
constexpr std::string_view kAddressWithMisreadTopLevelDomain =
    "(?<![A-Za-z0-9._%+-])[A-Za-z0-9._%+-]+@[A-Za-z0-9-]+(?:\\.{1,2}[A-Za-z0-9-]+)*\\.{1,2}(?=[A-Za-z01]*[A-Za-z])"
    "(?=[A-Za-z]*[01])[A-Za-z01]{2,6}(?![A-Za-z])";
// The same in lower case ("anna_okaforGexample.com"), where a capital in the middle of a word is
// as often a camel-cased name ("this.userGroup.name"): only with an underscore or a digit in the
// local part, which such names seldom hold, and never before a bracket (a call).
constexpr std::string_view kAddressWithMisreadAt =
    "(?-i)(?<![A-Za-z0-9._%+-])(?=[a-z0-9._%+-]*[_0-9])[a-z0-9._%+-]*[a-z0-9](?:G|Q|\\u00A9)[a-z0-9][A-Za-z0-9-]{2,}"
    "(?:\\.{1,2}[A-Za-z0-9-]+)*\\.{1,2}[a-z]{2,6}(?![A-Za-z0-9@(])";
constexpr std::array<std::string_view, 4> kMisreadAddressPatterns{
    kCapitalAddressWithMisreadAt, kCapitalAddressWithLostAt, kAddressWithMisreadTopLevelDomain, kAddressWithMisreadAt};

// A card number with the space or hyphen between two of its groups lost ("56119335 3160 3186",
// "56772850 44759293"): sixteen digits in groups of four and eight, the whole run of digits.
constexpr std::string_view kCardWithLostSeparator =
    "(?<![0-9])(?:[0-9]{8}[- ][0-9]{4}[- ][0-9]{4}|[0-9]{4}[- ][0-9]{8}[- ][0-9]{4}|[0-9]{4}[- ][0-9]{4}[- ][0-9]{8}|"
    "[0-9]{8}[- ][0-9]{8})(?![0-9])";

// What each rule misses because the recogniser misread it, found by patterns of their own and
// covered as one word each when no cover of the rule already lies on it.
std::vector<std::string_view> misreadPatternsOf(DetectionRule rule) {
  switch (rule) {
    case DetectionRule::emails: return {kMisreadAddressPatterns.begin(), kMisreadAddressPatterns.end()};
    case DetectionRule::creditCards: return {kCardWithLostSeparator};
    case DetectionRule::ipAddresses:
    case DetectionRule::apiKeys: break;
  }
  return {};
}

// An IPv6 address whose first group the recogniser misread ("fe8O0::d52:d895:b960:d690",
// "feso0::855:..."): the rule starts at the digit before the "::". Two to five hexadecimal digits
// or their look-alikes, "::", and three groups or more after it: the address's whole first group.
constexpr std::string_view kIpv6WithMisreadFirstGroup =
    "(?<![A-Za-z0-9])[0-9a-fOoIlSsGg]{2,5}::[0-9a-f]{1,4}(?::[0-9a-f]{1,4}){2,}";

// The word without the quotes, brackets and punctuation around it ("<ann@example.org>",
// "\"10.0.0.1\","); a trailing "-" is often an underline under the last letters.
std::string_view withoutSurroundingPunctuation(std::string_view word) {
  constexpr std::string_view before = "\"'`<([{", after = "\"'`>)]},;:-";
  while (!word.empty() && before.find(word.front()) != std::string_view::npos) word.remove_prefix(1);
  while (!word.empty() && after.find(word.back()) != std::string_view::npos) word.remove_suffix(1);
  return word;
}

// An address whose "@" was read as a letter or lost: letters, digits and the address's
// punctuation, ending in a full stop and a top-level domain of two to six letters; in capitals
// ("JOHN.TANAKAGACME.IO"), or in lower case with an underscore or a "G", "Q" or "©" among its
// letters where the "@" was ("anna_okaforGexample.com", "yuki_silvastudio.design"). Read again
// limited to an address's characters, the "@" often comes back.
bool looksLikeAddressWithoutAt(std::string_view word) {
  word = withoutSurroundingPunctuation(word);
  if (word.size() < 10 || word.find('@') != std::string_view::npos) return false;
  const auto dot = word.rfind('.');
  if (dot == std::string_view::npos || dot < 6) return false;
  const std::string_view ending = word.substr(dot + 1);
  if (ending.size() < 2 || ending.size() > 6 ||
      !std::all_of(ending.begin(), ending.end(), [](unsigned char c) { return std::isalpha(c); })) {
    return false;
  }
  int upper = 0, lower = 0, misreadAt = 0;
  for (std::size_t i = 0; i < word.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(word[i]);
    if (c >= 0x80) {  // a misread "@" ("©")
      ++misreadAt;
      continue;
    }
    if (!std::isalnum(c) && std::string_view("._%+-").find(char(c)) == std::string_view::npos) return false;
    upper += std::isupper(c) != 0;
    lower += std::islower(c) != 0;
    if ((c == 'G' || c == 'Q') && i > 0 && i < dot && std::islower(static_cast<unsigned char>(word[i + 1]))) ++misreadAt;
  }
  if (upper >= 8 && lower <= 1) return true;
  const bool underscore = word.substr(0, dot).find('_') != std::string_view::npos;
  return lower >= 8 && upper <= 1 && (underscore || misreadAt > 0);
}

// The first group of an IPv6 address where the first reading stopped at its colon ("2a0:",
// "feso:" of "fe80::928:..."): hexadecimal digits or their look-alikes, then the colon. Grown
// over the ink that follows and read again, the rest of the address comes back.
bool looksLikeHexGroupStart(std::string_view word) {
  if (word.size() < 3 || word.size() > 6 || word.back() != ':') return false;
  const std::string_view group = word.substr(0, word.size() - 1);
  return std::all_of(group.begin(), group.end(), [](unsigned char c) {
    return std::isxdigit(c) || std::string_view("lIiOoSsG").find(char(c)) != std::string_view::npos;
  }) && std::any_of(group.begin(), group.end(), [](unsigned char c) {
    // A digit, or a letter a digit is misread as: a plain word ("feed:") is no address.
    return std::isdigit(c) || std::string_view("lIiOoSsG").find(char(c)) != std::string_view::npos;
  });
}

bool looksSensitive(std::string_view word) {
  if (word.find('@') != std::string_view::npos || looksLikeAddressWithoutAt(word) || looksLikeHexGroupStart(word))
    return true;
  int digits = 0, separators = 0, identifier = 0;
  for (unsigned char c : word) {
    digits += std::isdigit(c) != 0;
    separators += c == '.' || c == ':' || c == ',';
    identifier += std::isalnum(c) || c == '_' || c == '-' || c == '/';
  }
  if (digits >= 3 && separators >= 2) return true;
  return identifier >= 16;
}

SensitiveWordShape sensitiveWordShape(std::string_view word) {
  // An address: an "@" followed by a domain (a full stop, or lower case only). A long key in
  // which a "0" was read as "@" goes on as a key.
  if (auto at = word.find('@'); at != std::string_view::npos) {
    std::string_view domain = word.substr(at + 1);
    // No e-mail address holds a colon. One before the "@" puts it among hexadecimal groups: a "0"
    // read as "@" ("2001:db8:f78'@3e5:8637"). One after it only is a host address ("root@fe80::1").
    // Read as an address, the colons would be lost.
    if (word.substr(0, at).find(':') != std::string_view::npos) return SensitiveWordShape::hexGroups;
    if (domain.find(':') != std::string_view::npos) return SensitiveWordShape::hostAddress;
    bool upper = std::any_of(domain.begin(), domain.end(), [](unsigned char c) { return std::isupper(c); });
    if (domain.find('.') != std::string_view::npos || !upper) return SensitiveWordShape::address;
  }
  if (looksLikeAddressWithoutAt(word)) return SensitiveWordShape::address;
  if (looksLikeHexGroupStart(word)) return SensitiveWordShape::hexGroups;
  if (looksLikeDigitGroups(word)) return SensitiveWordShape::digitGroups;
  if (looksLikeHexGroups(word)) return SensitiveWordShape::hexGroups;
  return SensitiveWordShape::identifier;
}

bool looksLikeHexPiece(std::string_view word) {
  word = withoutPrefixLength(word);
  if (word.empty() || word.size() > 39) return false;
  int hex = 0, strangers = 0;
  for (unsigned char c : word) {
    if (c == ':') continue;
    if (std::isxdigit(c) || std::string_view("iIlLoOtTsSgGqQhH").find(char(c)) != std::string_view::npos) ++hex;
    else if (std::isalpha(c)) ++strangers;
    else return false;
  }
  return hex >= 2 && strangers <= 1;
}

const char* charactersOf(SensitiveWordShape shape) {
  switch (shape) {
    case SensitiveWordShape::address: return kAddressCharacters;
    case SensitiveWordShape::hostAddress: return kHostAddressCharacters;
    case SensitiveWordShape::digitGroups: return kDigitGroupCharacters;
    case SensitiveWordShape::hexGroups: return kHexGroupCharacters;
    case SensitiveWordShape::identifier: return kIdentifierCharacters;
  }
  return kIdentifierCharacters;
}

namespace {

// A recognised word with its box in bitmap pixels.
struct BoxedWord {
  std::string text;
  TextRect box;
};

std::vector<BoxedWord> boxedWords(const std::vector<TextObservation>& observations, int bitmapWidth, int bitmapHeight) {
  std::vector<BoxedWord> words;
  for (const auto& observation : observations) {
    const TextCandidate* candidate = observation.topCandidate();
    if (!candidate) continue;
    const std::string& line = candidate->string();
    // Besides spaces, quotes, angle brackets and "=" part the words: a value glued to its name
    // ("DB_HOST=fe80::1") or to the punctuation of compact JSON is a word of its own.
    constexpr const char* kBetweenWords = " \"<>=";
    for (std::size_t begin = 0; begin < line.size();) {
      begin = line.find_first_not_of(kBetweenWords, begin);
      if (begin == std::string::npos) break;
      std::size_t end = line.find_first_of(kBetweenWords, begin);
      if (end == std::string::npos) end = line.size();
      if (auto box = candidate->boundingBox(begin, end)) {
        words.push_back({line.substr(begin, end - begin), {box->x * bitmapWidth, box->y * bitmapHeight,
                                                          box->width * bitmapWidth, box->height * bitmapHeight}});
      }
      begin = end;
    }
  }
  return words;
}

// The runs of an address's characters on each line that hold an "@", without a full stop or "-"
// at their end, with their boxes in bitmap pixels.
constexpr std::size_t kLongestAddressWord = 60;
std::vector<BoxedWord> addressWords(const std::vector<TextObservation>& observations, int bitmapWidth, int bitmapHeight) {
  std::vector<BoxedWord> words;
  auto isAddressCharacter = [](unsigned char c) { return std::isalnum(c) || std::string_view("._%+-@").find(char(c)) != std::string_view::npos; };
  for (const auto& observation : observations) {
    const TextCandidate* candidate = observation.topCandidate();
    if (!candidate) continue;
    const std::string& line = candidate->string();
    for (std::size_t begin = 0; begin < line.size();) {
      if (!isAddressCharacter(static_cast<unsigned char>(line[begin]))) {
        ++begin;
        continue;
      }
      std::size_t end = begin;
      while (end < line.size() && isAddressCharacter(static_cast<unsigned char>(line[end]))) ++end;
      std::size_t last = end;
      while (last > begin && (line[last - 1] == '.' || line[last - 1] == '-')) --last;
      const std::string_view word(line.data() + begin, last - begin);
      // Longer, it is an address run together with the words after it (a lost space), and its
      // cover would hide them.
      if (word.find('@') != std::string_view::npos && word.size() <= kLongestAddressWord) {
        if (auto box = candidate->boundingBox(begin, last)) {
          TextRect pixels{box->x * bitmapWidth, box->y * bitmapHeight, box->width * bitmapWidth, box->height * bitmapHeight};
          // A local part the recogniser split after a full stop ("anna. lopez@example.com"): the
          // word before, ending in that stop, a hairline away.
          if (begin >= 3 && line[begin - 1] == ' ' && line[begin - 2] == '.') {
            std::size_t before = begin - 2;
            while (before > 0 && isAddressCharacter(static_cast<unsigned char>(line[before - 1]))) --before;
            if (auto previous = candidate->boundingBox(before, begin - 1); previous && before + 1 < begin - 1) {
              const double gap = pixels.x - (previous->x + previous->width) * bitmapWidth;
              if (gap <= 0.5 * pixels.height) {
                pixels = pixels.united({previous->x * bitmapWidth, previous->y * bitmapHeight,
                                        previous->width * bitmapWidth, previous->height * bitmapHeight});
              }
            }
          }
          words.push_back({std::string(word), pixels});
        }
      }
      begin = end;
    }
  }
  return words;
}

// Words shaped like an address without its "@" ("SAMUEL.LOPEZCORP.EXAMPLE.ORG",
// "maria_ivanovamail.example.net") where the ink of the "@" went into the box of the letter read
// next to it: one letter of the local part or the domain's first label twice as wide as the
// word's letters are. A host name in capitals reads the same, but holds no such letter.
std::vector<TextRect> addressesWithSwallowedAt(const std::vector<TextObservation>& observations, int bitmapWidth,
                                               int bitmapHeight) {
  std::vector<TextRect> rects;
  for (const auto& observation : observations) {
    const TextCandidate* candidate = observation.topCandidate();
    if (!candidate) continue;
    const std::string& line = candidate->string();
    for (std::size_t begin = 0; begin < line.size();) {
      begin = line.find_first_not_of(" \"'`<>()[]{}=,;:", begin);
      if (begin == std::string::npos) break;
      std::size_t end = line.find_first_of(" \"'`<>()[]{}=,;:", begin);
      if (end == std::string::npos) end = line.size();
      std::size_t last = end;
      while (last > begin && (line[last - 1] == '.' || line[last - 1] == '-')) --last;
      const std::string_view word(line.data() + begin, last - begin);
      const std::size_t wordBegin = begin;
      begin = end;
      if (!looksLikeAddressWithoutAt(word)) continue;
      // The widths of the word's letters and digits, in pixels. The "@" stood before the domain's
      // last two labels, or before its only one.
      std::vector<double> widths;
      std::vector<std::size_t> wide;
      // (looksLikeAddressWithoutAt has found a full stop six characters or more into the word.)
      std::size_t lastStop = word.rfind('.');
      if (const auto previous = word.rfind('.', lastStop - 1); previous != std::string_view::npos) lastStop = previous;
      for (std::size_t i = 0; i < word.size(); ++i) {
        if (!std::isalnum(static_cast<unsigned char>(word[i]))) continue;
        const auto box = candidate->boundingBox(wordBegin + i, wordBegin + i + 1);
        if (!box) continue;
        widths.push_back(box->width * bitmapWidth);
      }
      if (widths.size() < 8) continue;
      std::vector<double> sorted = widths;
      std::nth_element(sorted.begin(), sorted.begin() + std::ptrdiff_t(sorted.size() / 2), sorted.end());
      const double median = sorted[sorted.size() / 2];
      std::size_t letter = 0;
      for (std::size_t i = 0; i < word.size(); ++i) {
        if (!std::isalnum(static_cast<unsigned char>(word[i]))) continue;
        if (i < lastStop && i > 0 && widths[letter] >= 1.8 * median) wide.push_back(i);
        ++letter;
      }
      if (wide.size() != 1) continue;
      if (auto box = candidate->boundingBox(wordBegin, wordBegin + word.size())) {
        rects.push_back({box->x * bitmapWidth, box->y * bitmapHeight, box->width * bitmapWidth, box->height * bitmapHeight});
      }
    }
  }
  return rects;
}

// The rule stops an address at the last full stop with letters after it, and a domain whose
// full stop was read as "-" ("mail.example-net") ends in the middle of a word. A cover of the
// rule takes the whole run of an address's characters it lies on.
std::vector<TextRect> grownToWholeAddresses(std::vector<TextRect> rects, const std::vector<BoxedWord>& words) {
  for (auto& rect : rects) {
    for (const auto& word : words) {
      const double shared = std::min(rect.maxY(), word.box.maxY()) - std::max(rect.y, word.box.y);
      if (rect.intersects(word.box) && shared >= 0.5 * std::min(rect.height, word.box.height)) rect = rect.united(word.box);
    }
  }
  return rects;
}

// Part of an IPv6 address as the recogniser reads small monospaced text: hexadecimal digits and
// colons, some digits read as the letters they resemble ("eibt:1990" for "91bf:199d").
bool looksLikeHexFragment(std::string_view word) {
  word = withoutPrefixLength(word);
  if (word.empty() || word.size() > 39) return false;
  int hex = 0;
  for (unsigned char c : word) {
    if (c == ':') continue;
    if (!std::isxdigit(c) && std::string_view("iIlLoOtTsSgGqQhH").find(char(c)) == std::string_view::npos) return false;
    ++hex;
  }
  return hex >= 2;
}

// A whole IPv6 address read with a few of its characters wrong: colons (some read as "-") between
// hexadecimal groups and their look-alikes ("fe80:-h8e:3cc0:9d8hb:7e30"), quotes or brackets
// around it. The rule covers only the part between two misreadings; the cover takes the whole
// word.
bool looksLikeMisreadAddress(std::string_view word) {
  word = withoutSurroundingPunctuation(word);
  if (!word.empty() && word.back() == '.') word.remove_suffix(1);  // a quote after it read as "."
  word = withoutPrefixLength(word);
  if (word.size() < 8 || word.size() > 45) return false;
  int colons = 0, slashes = 0;
  for (unsigned char c : word) {
    if (c == ':') ++colons;
    else if (c == '/') ++slashes;  // a "7" ("le0/7:7816" for "1e07:7816")
    else if (c != '-' && !std::isxdigit(c) && std::string_view("iIlLoOtTsSgGqQhH").find(char(c)) == std::string_view::npos) {
      return false;
    }
  }
  return colons >= 2 && slashes <= 1;
}

// Hexadecimal groups, their look-alikes and colons, with at most one other character: "#280::d41"
// of "fe80::d41", not "[26/Dec/2026:20:49:25".
bool looksLikeHexWordWithOneStranger(std::string_view word) {
  int strangers = 0;
  for (unsigned char c : word) {
    if (c != ':' && !std::isxdigit(c) && std::string_view("iIlLoOtTsSgGqQhH").find(char(c)) == std::string_view::npos) {
      ++strangers;
    }
  }
  return strangers <= 1;
}

// Whether b lies on a's line just after it: most of the smaller height shared, and at most two
// heights of the digits between them (the "::" of small monospaced text, with its margins).
bool followsOnItsLine(const TextRect& a, const TextRect& b) {
  const double shared = std::min(a.maxY(), b.maxY()) - std::max(a.y, b.y);
  if (shared < 0.5 * std::min(a.height, b.height)) return false;
  const double gap = b.x - a.maxX();
  return gap >= -0.25 * a.height && gap <= 2 * std::max(a.height, b.height) && b.maxX() > a.maxX();
}

// An IPv6 address whose "::" the recogniser did not read is often found in two words, the first
// ending in a colon or the second starting with one ("2001:db8:3a5b:" and "eibt:1990", "fese"
// and ":4ef:a080:0364:29b3"), or a first group without its colons before the rest; the rule then
// covers a part of one of them. Such pairs of fragments next to each other on a line are joined,
// and a cover that touches either spreads over both; so does a cover over part of a misread
// address.
std::vector<TextRect> joinedAtDoubleColons(std::vector<TextRect> rects, const std::vector<BoxedWord>& words) {
  // The fragments first: a screen of text has hundreds of words and few of them.
  std::vector<const BoxedWord*> fragments;
  for (const auto& word : words)
    if (looksLikeHexFragment(word.text)) fragments.push_back(&word);
  std::vector<TextRect> pairs;
  for (const BoxedWord* leftWord : fragments) {
    const BoxedWord& left = *leftWord;
    for (const BoxedWord* rightWord : fragments) {
      const BoxedWord& right = *rightWord;
      if (&left == &right) continue;
      // The seam holds a colon, or the first group lost its colons altogether ("fese" and
      // "1783:0517:30d06:1188" for "fe80::783:d517:3d06:1188").
      const bool seam = left.text.back() == ':' || right.text.front() == ':';
      const bool lostColons = left.text.size() <= 4 && left.text.find(':') == std::string::npos &&
                              std::count(right.text.begin(), right.text.end(), ':') >= 3;
      // Both halves with colons: the rule covers each of them anyway, the join covers the gap.
      const bool bothGroups = left.text.find(':') != std::string::npos && right.text.find(':') != std::string::npos;
      if (!seam && !lostColons && !bothGroups) continue;
      if (left.text.find(':') == std::string::npos && right.text.find(':') == std::string::npos) continue;
      if (followsOnItsLine(left.box, right.box)) pairs.push_back(left.box.united(right.box));
    }
  }
  for (const auto& word : words) {
    if (looksLikeMisreadAddress(word.text)) pairs.push_back(word.box);
    // A word of hexadecimal groups that the rule covers mostly, but not from its first character
    // ("#280::d41:fe88:5645:f101" for "fe80::..."): the misread start is part of the address.
    if (std::count(word.text.begin(), word.text.end(), ':') < 2 || !looksLikeHexWordWithOneStranger(word.text)) continue;
    for (const auto& rect : rects) {
      const double shared = std::min(rect.maxX(), word.box.maxX()) - std::max(rect.x, word.box.x);
      if (rect.intersects(word.box) && shared >= 0.6 * word.box.width) {
        pairs.push_back(word.box);
        break;
      }
    }
  }
  for (auto& rect : rects) {
    for (bool grown = true; grown;) {
      grown = false;
      for (const auto& pair : pairs) {
        const TextRect joined = rect.united(pair);
        if (joined == rect || !rect.intersects(pair)) continue;
        rect = joined;
        grown = true;
      }
    }
  }
  return rects;
}

}  // namespace

bool DetectionRuleSwitches::isOn(DetectionRule rule) const {
  switch (rule) {
    case DetectionRule::emails: return emails;
    case DetectionRule::creditCards: return creditCards;
    case DetectionRule::ipAddresses: return ipAddresses;
    case DetectionRule::apiKeys: return apiKeys;
  }
  return false;
}

DetectionRuleSwitches readDetectionRuleSwitches(const SettingsStore& settings) {
  DetectionRuleSwitches switches;
  switches.emails = settings.readBool(std::string(detectionRuleInfo(DetectionRule::emails).settingKey), true);
  switches.creditCards = settings.readBool(std::string(detectionRuleInfo(DetectionRule::creditCards).settingKey), true);
  switches.ipAddresses = settings.readBool(std::string(detectionRuleInfo(DetectionRule::ipAddresses).settingKey), true);
  switches.apiKeys = settings.readBool(std::string(detectionRuleInfo(DetectionRule::apiKeys).settingKey), true);
  return switches;
}

std::vector<TextRect> findPattern(const std::vector<TextObservation>& observations, std::string_view pattern,
                                  int bitmapWidth, int bitmapHeight) {
  std::vector<TextRect> rects;
  UErrorCode status = U_ZERO_ERROR;
  UParseError parseError{};
  std::unique_ptr<icu::RegexPattern> compiled(icu::RegexPattern::compile(
      icu::UnicodeString::fromUTF8(icu::StringPiece(pattern.data(), static_cast<int32_t>(pattern.size()))),
      UREGEX_CASE_INSENSITIVE, parseError, status));
  if (U_FAILURE(status) || !compiled) {
    std::printf("Unable to compile the pattern \"%.*s\": %s at offset %d\n", int(pattern.size()), pattern.data(),
                u_errorName(status), int(parseError.offset));
    return rects;
  }
  for (const auto& observation : observations) {
    const TextCandidate* candidate = observation.topCandidate();
    if (!candidate) continue;
    Utf16Text text = toUtf16(candidate->string());
    status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> matcher(compiled->matcher(text.text, status));
    if (U_FAILURE(status) || !matcher) continue;
    matcher->setTimeLimit(kWindowTimeLimit, status);
    // A window's edges are no edges of the line: look-arounds see past them, anchors do not match there.
    matcher->useTransparentBounds(true).useAnchoringBounds(false);
    auto add = [&](int32_t start, int32_t end) {
      auto box = candidate->boundingBox(text.byteOffsets[start], text.byteOffsets[end]);
      if (!box) return;
      TextRect pixels{box->x * bitmapWidth, box->y * bitmapHeight, box->width * bitmapWidth,
                      box->height * bitmapHeight};
      if (pixels.hasPositiveArea()) rects.push_back(pixels);
    };
    const int32_t length = text.text.length();
    int32_t resumeAt = 0;  // where a search of the whole line would go on
    for (int32_t window = 0;; window += kSearchWindow - kWindowOverlap) {
      const int32_t windowEnd = std::min(length, window + kSearchWindow);
      // A match that starts in the overlap is left to the next window, which holds it whole.
      const int32_t startsBefore = windowEnd == length ? length + 1 : window + kSearchWindow - kWindowOverlap;
      int32_t searched = std::max(window, resumeAt);
      status = U_ZERO_ERROR;
      matcher->region(searched, windowEnd, status);  // also restarts the time limit
      while (matcher->find(status) && U_SUCCESS(status)) {
        UErrorCode rangeStatus = U_ZERO_ERROR;
        int32_t start = matcher->start(rangeStatus);
        int32_t end = matcher->end(rangeStatus);
        if (U_FAILURE(rangeStatus) || start < 0 || end < start || end > length) continue;
        if (start >= startsBefore) break;
        add(start, end);
        searched = end;
        // A match cut short by the window's end goes on in the next window, which starts inside it.
        resumeAt = end < windowEnd ? end : 0;
      }
      if (status == U_REGEX_TIME_OUT) {
        // What could not be searched is covered whole. The text itself stays out of the log.
        PLOG_WARNING("The pattern \"{}\" ran out of time on a line of {} characters; the rest of the line is covered",
                     pattern, length);
        add(searched, length);
        break;
      }
      if (windowEnd == length) break;
    }
  }
  return rects;
}

bool textRectsOverlap(const TextRect& a, const TextRect& b) {
  return a.scaledAboutCentre(0.7).intersects(b.scaledAboutCentre(0.7));
}

std::vector<TextRect> TextDetectionResult::sensitiveRects() const {
  std::vector<TextRect> rects;
  rects.reserve(sensitive.size());
  for (const auto& item : sensitive) rects.push_back(item.rect);
  return rects;
}

TextDetectionResult detectText(const std::vector<TextObservation>& observations, const DetectionRuleSwitches& rules,
                               int bitmapWidth, int bitmapHeight, double scale) {
  TextDetectionResult result;
  if (!(scale > 0)) scale = 1;
  for (const auto& observation : observations) {
    if (const TextCandidate* candidate = observation.topCandidate()) result.detectedText.push_back(candidate->string());
  }
  for (const auto& info : detectionRules()) {
    if (!rules.isOn(info.rule)) continue;
    auto rects = findPattern(observations, info.pattern, bitmapWidth, bitmapHeight);
    if (info.rule == DetectionRule::ipAddresses && !rects.empty()) {
      rects = joinedAtDoubleColons(std::move(rects), boxedWords(observations, bitmapWidth, bitmapHeight));
      for (const auto& misread : findPattern(observations, kIpv6WithMisreadFirstGroup, bitmapWidth, bitmapHeight)) {
        for (auto& rect : rects)
          if (rect.intersects(misread)) rect = rect.united(misread);
      }
    }
    if (info.rule == DetectionRule::emails && !rects.empty()) {
      rects = grownToWholeAddresses(std::move(rects), addressWords(observations, bitmapWidth, bitmapHeight));
    }
    for (const auto& rect : rects) result.sensitive.push_back({rect.dividedBy(scale), info.rule});
    if (info.rule == DetectionRule::emails) {
      for (const auto& rect : addressesWithSwallowedAt(observations, bitmapWidth, bitmapHeight)) {
        TextRect word = rect.dividedBy(scale);
        const bool found = std::any_of(result.sensitive.begin(), result.sensitive.end(),
                                       [&](const SensitiveTextRect& s) { return textRectsOverlap(word, s.rect); });
        if (!found) result.sensitive.push_back({word, info.rule});
      }
    }
    for (const auto pattern : misreadPatternsOf(info.rule)) {
      for (const auto& rect : findPattern(observations, pattern, bitmapWidth, bitmapHeight)) {
        TextRect word = rect.dividedBy(scale);
        const bool found = std::any_of(result.sensitive.begin(), result.sensitive.end(),
                                       [&](const SensitiveTextRect& s) { return textRectsOverlap(word, s.rect); });
        if (!found) result.sensitive.push_back({word, info.rule});
      }
    }
  }
  for (const auto& rect : findPattern(observations, kWordPattern, bitmapWidth, bitmapHeight)) {
    TextRect word = rect.dividedBy(scale);
    bool covered = false;
    for (const auto& sensitive : result.sensitive) {
      if (textRectsOverlap(word, sensitive.rect)) {
        covered = true;
        break;
      }
    }
    if (!covered) result.words.push_back(word);
  }
  // The recogniser's boxes hug the letters it read: an underscore or a descender below them, or
  // the anti-aliased edge of the last letter, would still show under a cover of exactly that box.
  // Covers reach a tenth of the line's height further on every side, within the image.
  const double pointsWide = bitmapWidth / scale, pointsHigh = bitmapHeight / scale;
  for (auto& item : result.sensitive) {
    const double margin = std::max(1.0 / scale, item.rect.height * kCoverMargin);
    const double left = std::max(0.0, item.rect.x - margin), bottom = std::max(0.0, item.rect.y - margin);
    const double right = std::min(pointsWide, item.rect.maxX() + margin);
    const double top = std::min(pointsHigh, item.rect.maxY() + margin);
    item.rect = {left, bottom, right - left, top - bottom};
  }
  return result;
}

std::string joinedDetectedText(const std::vector<std::string>& lines) {
  std::string joined;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) joined += '\n';
    joined += lines[i];
  }
  auto first = joined.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  auto last = joined.find_last_not_of(" \t");
  return joined.substr(first, last - first + 1);
}

}  // namespace pictova
