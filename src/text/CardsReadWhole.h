#pragma once

#include <vector>

#include "image/TextRect.h"
#include "text/TextObservation.h"

namespace pictova {

class PixelBuffer;

// Small text now and then reads a card number as one run of digits, its spaces lost
// ("5638448336259474" for "5638 4483 3625 9474"), and the card rule never sees groups. The
// picture still shows them: the blanks between the groups are several times wider than those
// between digits. A word of fifteen or sixteen digits whose three (for sixteen) or two (for
// fifteen, 4-6-5) widest blanks stand out from the rest and part it into the groups of a card is
// covered as one. Rectangles in bitmap pixels, origin bottom-left.
std::vector<TextRect> cardsReadWhole(const std::vector<TextObservation>& observations, const PixelBuffer& bitmap);

}  // namespace pictova
