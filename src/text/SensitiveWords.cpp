#include "text/SensitiveWords.h"

#include <algorithm>
#include <cctype>

namespace pictova {

namespace {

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

}  // namespace

// An IPv6 address (or a piece of one) without the prefix length after it: "4aif:04e2" of
// "4aif:04e2/64".
std::string_view withoutPrefixLength(std::string_view word) {
  const auto slash = word.rfind('/');
  if (slash == std::string_view::npos || slash == 0 || word.size() - slash < 2 || word.size() - slash > 4) return word;
  const std::string_view length = word.substr(slash + 1);
  if (!std::all_of(length.begin(), length.end(), [](unsigned char c) { return std::isdigit(c); })) return word;
  return word.substr(0, slash);
}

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

namespace {

// Two groups of four digits joined by a hyphen ("4254-0200-" of a card whose other groups were
// read apart); a date's groups are of four, two and two.
bool holdsCardGroups(std::string_view word) {
  int run = 0, previous = 0;
  for (unsigned char c : word) {
    if (std::isdigit(c)) {
      ++run;
      if (previous == 4 && run == 4) return true;
      continue;
    }
    previous = c == '-' ? run : 0;
    run = 0;
  }
  return false;
}

}  // namespace

bool looksSensitive(std::string_view word) {
  if (word.find('@') != std::string_view::npos || looksLikeAddressWithoutAt(word) || looksLikeHexGroupStart(word))
    return true;
  int digits = 0, separators = 0, identifier = 0;
  for (unsigned char c : word) {
    digits += std::isdigit(c) != 0;
    separators += c == '.' || c == ':' || c == ',';
    identifier += std::isalnum(c) || c == '_' || c == '-' || c == '/';
  }
  if ((digits >= 3 && separators >= 2) || holdsCardGroups(word)) return true;
  return identifier >= 16;
}

bool isWholeAddress(std::string_view word) {
  const auto at = word.find('@');
  if (at == std::string_view::npos || at == 0) return false;
  const auto dot = word.rfind('.');
  return dot != std::string_view::npos && dot > at + 1 && word.size() - dot > 2 &&
         std::all_of(word.begin() + std::ptrdiff_t(dot) + 1, word.end(), [](unsigned char c) { return std::isalpha(c); });
}

bool holdsWholeAddress(std::string_view word) {
  const auto at = word.find('@');
  if (at == std::string_view::npos) return false;
  auto inLocalPart = [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || std::string_view("._%+_-").find(c) != std::string_view::npos;
  };
  std::size_t start = at;
  while (start > 0 && inLocalPart(word[start - 1])) --start;
  if (start > 0 && std::string_view(":<(\"'[").find(word[start - 1]) == std::string_view::npos) return false;
  std::string_view address = withoutSurroundingPunctuation(word.substr(start));
  while (!address.empty() && std::string_view(".?!").find(address.back()) != std::string_view::npos) address.remove_suffix(1);
  return isWholeAddress(address);
}

SensitiveWordShape sensitiveWordShape(std::string_view word) {
  // An address: an "@" followed by a domain (a full stop, or lower case only). A long key in
  // which a "0" was read as "@" goes on as a key.
  if (auto at = word.find('@'); at != std::string_view::npos) {
    std::string_view domain = word.substr(at + 1);
    // No e-mail address holds a colon. One before the "@" puts it among hexadecimal groups: a "0"
    // read as "@" ("2001:db8:f78'@3e5:8637"). One after it only is a host address ("root@fe80::1").
    // Read as an address, the colons would be lost.
    // A label glued to a whole address ("To:anna@example.org,") is the one exception.
    if (const auto colon = word.rfind(':', at); colon != std::string_view::npos) {
      return isWholeAddress(withoutSurroundingPunctuation(word.substr(colon + 1))) ? SensitiveWordShape::address
                                                                                   : SensitiveWordShape::hexGroups;
    }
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

}  // namespace pictova
