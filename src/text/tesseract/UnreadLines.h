#pragma once

#include <cstdint>
#include <vector>

#include "text/tesseract/ReadLine.h"

namespace tesseract {
class TessBaseAPI;
}

namespace pictova {

// Lines of text the first pass left out altogether. Sparse-text layout analysis now and then
// takes a short line among grid lines (an IP address alone in a table cell) for no text at all,
// and nothing of it is read. Ink outside every word read, in characters of the band's text size
// standing in a row, is read again as a line, and what is read becomes a line of its own. band
// is the grey picture the engine read (width x height, dark text on light); the engine is left
// as it was configured for the first pass.
void readUnreadLines(tesseract::TessBaseAPI& api, std::vector<ReadLine>& lines, const std::uint8_t* band, int width,
                     int height, double scale, int pageSegmentationMode);

}  // namespace pictova
