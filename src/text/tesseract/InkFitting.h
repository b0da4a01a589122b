#pragma once

#include <cstdint>
#include <vector>

#include "text/tesseract/ReadLine.h"

namespace pictova {

// Fixes drawn from the ink of the grey picture the recogniser read (image: width x height, dark
// text on light), where the recogniser's own boxes and characters fall short.

// Fits the word's character boxes to the runs of ink they stand on, and puts back a full stop
// or colon that small text lost between two characters.
void fitSymbolsToInk(ReadWord& word, const std::uint8_t* image, int width, int height);

// Now and then the recogniser gives a word a box only a few rows high, the lower part of its
// letters (a quoted value of a compact JSON line in 12 px: "db8:3d9a:" 4 px high on a line of
// 11). A word of letters or digits less than half as high as the usual word of the lines is
// grown up and down over the ink in its columns, at most to a little over that height, and its
// characters with it: read again or covered, such a box holds too little of its text.
void growLowWordsOverInk(std::vector<ReadLine>& lines, const std::uint8_t* image, int width, int height);

// The brightness at or below which a pixel is ink, told by the contrast of the box itself: the
// faint edge columns of a glyph count, and a gap is where the paper shows ("33"). -1 when the box
// holds too little contrast to hold text.
int inkThreshold(const PixelBox& box, const std::uint8_t* image, int width, int height);

// What ends the growth of a box over ink besides a space: the growth stops before it.
struct GrowthStops {
  int widestSolidRun = 0;  // a run wider than this (when above 0) inked over the line's height: a bar, a highlight
  bool quotes = false;     // a run of ink only high on the line: a quote, read or not
};

// Puts back the full stops small text lost between the digits of a number ("144142251211" for
// "144.142.251.211", "110.132.497" for "110.132.49.7"): dots of ink standing alone low on the
// line between two digits, where the word has no full stop. Only words of digits and stops.
void restoreStopsInNumber(ReadWord& word, const std::uint8_t* image, int width, int height);

// The box grown sideways over the ink that continues the word: a gap wider than maxGap
// (gapAfterColon next to a colon) is a space.
PixelBox grownOverInk(const PixelBox& box, double maxGap, double gapAfterColon, const std::uint8_t* image, int width,
                      int height, GrowthStops stops = {});

// Whether ink the recogniser read no character from lies between two boxes of a line (left before
// right), on the rows they share: the colons of "fe80::4ee" it dropped between "fe80" and "4ee".
// The ink must have paper on both sides (not the faint edge of either box's own glyph).
bool inkBetween(const PixelBox& left, const PixelBox& right, const std::uint8_t* image, int width, int height);

}  // namespace pictova
