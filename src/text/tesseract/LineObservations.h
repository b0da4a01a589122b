#pragma once

#include <vector>

#include "text/TextObservation.h"
#include "text/tesseract/ReadLine.h"

namespace pictova {

// Turns the lines read in one band into observations: one candidate a line, its words joined
// with the spaces the boxes call for, every character with its box normalised against the whole
// image (origin bottom-left). bandTop is the band's first row in the image of imageWidth x
// imageHeight pixels; the lines' boxes are in the band enlarged enlargedX times across and
// enlargedY times down. Lines without a boxed character are left out.
std::vector<TextObservation> observationsOf(std::vector<ReadLine> lines, int bandTop, int imageWidth, int imageHeight,
                                            double enlargedX = 1, double enlargedY = 1);

}  // namespace pictova
