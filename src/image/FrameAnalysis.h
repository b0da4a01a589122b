#pragma once

#include <string>

#include "image/EdgeInsets.h"
#include "image/ImageDecoder.h"
#include "image/PixelBuffer.h"

namespace pictova {

// What the frame of a capture says about it: its most frequent colour (#RRGGBBAA), whether that
// colour dominates the frame, how thick the uniform frame is, and whether it is a window shot
// with transparent corners.
struct BorderAnalysis {
  std::string borderColor = "#ffffff";
  bool hasPrimaryBorder = false;
  EdgeInsets edgeInsets;
  bool isWindowCapture = false;

  bool operator==(const BorderAnalysis&) const = default;
};

// Images with more square points than this are not analysed.
inline constexpr double kBorderAnalysisMaxArea = 910000.0;

// The frame analysis of a decoded capture. Skipped (start values) above the area gate, which
// is measured in points.
BorderAnalysis getBorderColor(const DecodedImage& image);
BorderAnalysis getBorderColor(const PixelBuffer& pixels, double pointWidth, double pointHeight);

// The analysis itself, without the gate or the log lines.
BorderAnalysis analyseFrame(const PixelBuffer& pixels);

// The frame thickness on each side for frame colour b (R, G, B, A).
EdgeInsets measureInsets(const PixelBuffer& pixels, const std::uint8_t b[4]);

}  // namespace pictova
