#pragma once

#include <vector>

#include "text/tesseract/ReadLine.h"

namespace tesseract {
class TessBaseAPI;
}

namespace pictova {

// The recogniser's own reading of the image it last recognised, from its result tree: lines of
// words of symbols, each with its pixel box. Empty when nothing was read.
std::vector<ReadLine> readLines(tesseract::TessBaseAPI& api);

}  // namespace pictova
