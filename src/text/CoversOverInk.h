#pragma once

#include <vector>

#include "image/TextRect.h"
#include "text/TextObservation.h"

namespace pictova {

class PixelBuffer;

// The recogniser reads a string short now and then: the end of an IPv6 address or a key left
// unread after a misread character ("2001: db8:d8a." of "2001:db8:d8a2::038c:b671"), the start
// cut off by a space it saw in the wrong place. The rest is still there in the picture, a letter
// gap from the part that was read. Each cover (bitmap pixels, origin bottom-left) is grown
// sideways over the ink that continues its string: over gaps narrower than a space of its line,
// as the observations' character boxes and the blanks at its spaces tell it. Not past a quote,
// read or not, or an angle bracket the line was read with, nor over a solid run of ink wider than
// a letter (a bar, a highlighted row, the edge of a bubble). A clock time keeps its cover (the
// IP rule covers it as written; its word holds the date), and so does a cover over two lines.
void growCoversOverInk(std::vector<TextRect>& covers, const std::vector<TextObservation>& observations,
                       const PixelBuffer& bitmap);

}  // namespace pictova
