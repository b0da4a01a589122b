#pragma once

#include <cstdint>
#include <vector>

#include "text/tesseract/ReadLine.h"

namespace tesseract {
class TessBaseAPI;
}

namespace pictova {

// How the words read in a region come back: as one word (the region holds one run of ink
// without a space in it), or as the recogniser split them.
enum class RegionWords { joined, separate };

// Reads one region of the band again, in the page segmentation mode the engine is set to (a
// single line): the region's own pixels on a margin of paper, stretched to full contrast and
// enlarged by scale. The words come back in band coordinates, fitted to their ink. band is the
// grey picture the first pass read (width x height, dark text on light).
std::vector<ReadWord> readRegion(tesseract::TessBaseAPI& api, const PixelBox& region, const std::uint8_t* band,
                                 int width, int height, double scale, RegionWords split);

}  // namespace pictova
