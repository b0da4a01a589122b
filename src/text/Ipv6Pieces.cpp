#include "text/Ipv6Pieces.h"

#include <algorithm>
#include <cctype>
#include <string_view>

#include "text/RecognisedWords.h"
#include "text/SensitiveWords.h"
#include "text/TextDetection.h"

namespace pictova {

namespace {

constexpr const char* kBetweenAddressPieces = " \"<>=+";

// An IPv6 address whose first group the recogniser misread ("fe8O0::d52:d895:b960:d690",
// "feso0::855:..."): the rule starts at the digit before the "::". Two to five hexadecimal digits
// or their look-alikes, "::", and three groups or more after it: the address's whole first group.
constexpr std::string_view kIpv6WithMisreadFirstGroup =
    "(?<![A-Za-z0-9])[0-9a-fOoIlSsGg]{2,5}::[0-9a-f]{1,4}(?::[0-9a-f]{1,4}){2,}";

// Part of an IPv6 address as the recogniser reads small monospaced text: hexadecimal digits and
// colons, some digits read as the letters they resemble ("eibt:1990" for "91bf:199d").
bool looksLikeHexFragment(std::string_view word) {
  // A closing quote, bracket or comma after the last piece ("5371:622a'" of a quoted
  // "...::5371:622a") is no part of it; a colon is. (An opening quote starts a value: the word
  // before it is its label.)
  constexpr std::string_view after = "\"'`>)]},;";
  while (!word.empty() && after.find(word.back()) != std::string_view::npos) word.remove_suffix(1);
  word = withoutPrefixLength(word);
  if (word.empty() || word.size() > 39) return false;
  int hex = 0, digits = 0;
  for (unsigned char c : word) {
    if (c == ':') continue;
    if (!std::isxdigit(c) && std::string_view("iIlLoOtTsSgGqQhH").find(char(c)) == std::string_view::npos) return false;
    ++hex;
    if (std::isxdigit(c)) ++digits;
  }
  // Look-alikes alone make a word ("host:", "lost"), not a group.
  return hex >= 2 && digits >= 1;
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

std::vector<TextRect> joinedIpAddressCovers(std::vector<TextRect> rects, const std::vector<TextObservation>& observations,
                                            int bitmapWidth, int bitmapHeight) {
  if (rects.empty()) return rects;
  // An "=" between a name and its address is now and then read as "+" ("DB_HOST+2a02:5871:3e2:"):
  // no address holds one, so it parts words here too.
  rects = joinedAtDoubleColons(std::move(rects), boxedWords(observations, bitmapWidth, bitmapHeight, kBetweenAddressPieces));
  for (const auto& misread : findPattern(observations, kIpv6WithMisreadFirstGroup, bitmapWidth, bitmapHeight)) {
    for (auto& rect : rects)
      if (rect.intersects(misread)) rect = rect.united(misread);
  }
  return rects;
}

}  // namespace pictova
