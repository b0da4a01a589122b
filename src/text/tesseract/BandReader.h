#pragma once

#include <optional>
#include <vector>

#include "text/TesseractOptions.h"
#include "text/TextObservation.h"

namespace tesseract {
class TessBaseAPI;
}

namespace pictova {

struct GreyImage;

// Reads rows [top, bottom) of the grey image with one engine: inverted first when the band is
// dark, the first pass, character boxes fitted to the ink, the second look at words that look
// sensitive, and the lines turned into observations normalised against the whole grey image.
// Nothing when the recogniser fails.
std::optional<std::vector<TextObservation>> readBand(tesseract::TessBaseAPI& engine, const GreyImage& grey, int top,
                                                     int bottom, const TesseractOptions& options);

}  // namespace pictova
