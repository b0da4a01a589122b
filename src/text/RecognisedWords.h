#pragma once

#include <string>
#include <vector>

#include "image/TextRect.h"
#include "text/TextObservation.h"

namespace pictova {

// The words of the recognised lines with their boxes, for the passes that grow and join covers.
// Rectangles are in bitmap pixels (origin bottom-left), as findPattern gives them.

// A recognised word with its box in bitmap pixels.
struct BoxedWord {
  std::string text;
  TextRect box;
};

// Besides spaces, quotes, angle brackets and "=" part the words: a value glued to its name
// ("DB_HOST=fe80::1") or to the punctuation of compact JSON is a word of its own.
inline constexpr const char* kBetweenWords = " \"<>=";
// Inside a key, an angle bracket is a misread letter ("AKIABUqmy>-_3pm...").
inline constexpr const char* kBetweenKeyWords = " \"=";

// The runs of each line's top candidate between the characters given.
std::vector<BoxedWord> boxedWords(const std::vector<TextObservation>& observations, int bitmapWidth, int bitmapHeight,
                                  const char* betweenWords = kBetweenWords);

// Each rectangle grown over the words of its line that it holds at least the share of (of their
// width; 0: any word it touches). A word longer than 100 characters is a line run together (a
// lost space, compact JSON), not one misread string, and is left alone.
std::vector<TextRect> grownOverWords(std::vector<TextRect> rects, const std::vector<BoxedWord>& words, double share);

}  // namespace pictova
