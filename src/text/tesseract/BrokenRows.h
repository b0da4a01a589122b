#pragma once

#include <cstdint>
#include <vector>

#include "text/TesseractOptions.h"
#include "text/tesseract/ReadLine.h"

namespace tesseract {
class TessBaseAPI;
}

namespace pictova {

// Rows the first pass read in pieces are read again whole. A compact JSON line or a log line is
// one long run of letters and punctuation; sparse-text layout analysis now and then cuts it where
// it takes a column to start, reads the pieces as lines of their own and drops the characters at
// the seams ("card" and "298 8154 2897 9263" for "card":"5298 8154 2897 9263"). Pieces of two
// first-pass lines side by side on a row, a hairline apart or with ink between them that was
// read as nothing, are read again as one line, and the new reading takes their place. band is
// the grey picture the engine read (width x height, dark text on light); the engine is left as
// it was configured for the first pass.
void readBrokenRowsAgain(tesseract::TessBaseAPI& api, std::vector<ReadLine>& lines, const std::uint8_t* band, int width,
                         int height, const TesseractOptions& options);

}  // namespace pictova
