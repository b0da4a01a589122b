#pragma once

#include <cstdint>
#include <vector>

#include "text/tesseract/ReadLine.h"

namespace tesseract {
class TessBaseAPI;
}

namespace pictova {

// Words the recogniser itself doubted are read a second time. Small text misread as a whole
// ("ed Rabercecil ecenteers" for an address) comes with a low confidence, and enlarged on its own
// the same ink often reads right. Runs of doubtful words on a line, none of them looking like what
// the rules find (the second look reads those), are read again as one line, enlarged by scale, and
// the new reading is taken when the recogniser trusts it more. band is the grey picture the
// engine read (width x height, dark text on light); the engine is left as it was configured for
// the first pass.
void readDoubtfulWordsAgain(tesseract::TessBaseAPI& api, std::vector<ReadLine>& lines, const std::uint8_t* band,
                            int width, int height, double scale, int pageSegmentationMode);

}  // namespace pictova
