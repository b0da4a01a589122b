#pragma once

#include <string_view>

namespace pictova {

// What the rules look for, for a recogniser that reads doubtful words a second time.

// Whether a word looks like something a rule finds, perhaps misread at a small size: it has an
// "@", or three digits or more with two separators or more, or sixteen characters or more of an
// identifier.
bool looksSensitive(std::string_view word);

// What a word that looks sensitive is, by the characters it is made of.
enum class SensitiveWordShape {
  address,      // an "@" followed by a domain
  hostAddress,  // a user at a host written as an IPv6 address ("root@fe80::1")
  digitGroups,  // groups of digits: an IPv4 address, a card number, a time, a date
  hexGroups,    // hexadecimal groups and colons: an IPv6 address, a MAC address
  identifier,   // anything else: a key, a token
};
SensitiveWordShape sensitiveWordShape(std::string_view word);

// Whether a word may be a piece of an IPv6 address that the first reading split where it lost
// characters ("fe80" and "jee:" of "fe80::4ee:"): hexadecimal digits, the letters digits are
// misread as, colons, and at most one other letter. Whether it is one, the ink between the pieces
// tells.
bool looksLikeHexPiece(std::string_view word);

// The characters a word of the shape may hold (a NUL-terminated list), for the recogniser to
// read it limited to them.
const char* charactersOf(SensitiveWordShape shape);

// The pieces of those judgements that the passes for misread strings share.

// An IPv6 address (or a piece of one) without the prefix length after it: "4aif:04e2" of
// "4aif:04e2/64".
std::string_view withoutPrefixLength(std::string_view word);

// The word without the quotes, brackets and punctuation around it ("<ann@example.org>",
// "\"10.0.0.1\","); a trailing "-" is often an underline under the last letters.
std::string_view withoutSurroundingPunctuation(std::string_view word);

// Whether a word is an address with its domain and a top-level domain of two letters or more,
// whole: "anna@example.org", not "anna@example" nor "anna@example.org,".
bool isWholeAddress(std::string_view word);

// Whether a word holds a whole address whose local part starts the word or follows a label's
// colon, a bracket or a quote ("Cc:WEI.SMITH@CORP.EXAMPLE.ORG", "<ann@example.org>"), perhaps at
// the end of a sentence ("...STUDIO.DESIGN?"). After anything else ("OLGA,TANAKA@CORP.EXAMPLE.ORG")
// part of the local part was misread.
bool holdsWholeAddress(std::string_view word);

// Whether a word is shaped like an address whose "@" was read as a letter or lost
// ("JOHN.TANAKAGACME.IO", "anna_okaforGexample.com", "yuki_silvastudio.design").
bool looksLikeAddressWithoutAt(std::string_view word);

}  // namespace pictova
