#pragma once

#include <algorithm>
#include <vector>

#include "text/tesseract/ReadLine.h"

namespace pictova {

// How far apart the characters of a line are drawn: the median distance between the centres of
// neighbouring letters of a word (0: too few letters to tell), and whether every character has
// the same width (a monospaced font, as in terminals and code).
struct LineSpacing {
  double pitch = 0;
  bool monospaced = false;

  // The widest gap between the ink of two characters of one word; wider is a space. In a
  // proportional font a space leaves 0.6 of the pitch blank or more, a full stop between letters
  // about a third. In a monospaced font every character fills a whole cell: two colons or a
  // narrow "j" and "1" leave up to 0.8 of the pitch blank, a space more than a whole pitch.
  double widestLetterGap(int wordHeight) const {
    if (pitch <= 0) return std::max(2.0, wordHeight / 4.0);
    return pitch * (monospaced ? 0.9 : 0.5);
  }

  // How far the ink of a word may be followed over blank columns without crossing a space.
  double widestGapInsideWord(int wordHeight) const {
    if (pitch <= 0) return std::max(2.0, wordHeight / 4.0) * 0.7;
    return pitch * (monospaced ? 0.85 : 0.4);
  }

  // The same after a colon: in a proportional font its margins are wider ("5178::f33").
  double widestGapAfterColon(int wordHeight) const {
    return pitch > 0 && !monospaced ? pitch * 0.6 : widestGapInsideWord(wordHeight);
  }
};

// The spacing of every line. A line with too few letters to tell ("$ ssh deploy@10.1.2.3") takes
// the spacing of the other lines of about the same height: one font, most likely.
std::vector<LineSpacing> lineSpacings(const std::vector<ReadLine>& lines);

// Whether there is a space between each word of the line and the next (one fewer than words).
// The recogniser sometimes splits a word where there is no space at all ("name. domain" for
// "name.domain"); the boxes decide, against the line's spacing.
std::vector<bool> spacesBetweenWords(const ReadLine& line, const LineSpacing& spacing);

}  // namespace pictova
