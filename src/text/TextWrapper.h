#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "image/PixelBuffer.h"
#include "text/TextObservationProvider.h"
#include "image/TextRect.h"

namespace pictova {

// Lays the words of a capture out again, left to right, on a narrow canvas ("smart wrap").
// Holds no state. All lengths in bitmap pixels.
class TextWrapper {
 public:
  static constexpr int CANVAS_WIDTH = 600;
  static constexpr int WRAP_LIMIT = 580;
  static constexpr int MARGIN = 5;  // left margin and gap between words
  static constexpr int LINE_SPACING = 20;
  static constexpr int ESTIMATE_DIVISOR = 620;
  static constexpr int ESTIMATE_MARGIN = 100;

  using Callback = std::function<void(std::shared_ptr<const PixelBuffer> bitmap)>;

  // Recognises the bitmap with the provider and calls back (on the provider's thread) with the
  // wrapped bitmap, or with the input unchanged when recognition fails or finds no word.
  // Call from a worker thread.
  static void wrapIt(std::shared_ptr<const PixelBuffer> bitmap, bool useYOffset, double imageScale,
                     const std::string& borderColor, TextObservationProvider& observationProvider, Callback callback);

  // The layout itself, for words found in the bitmap (rectangles in bitmap pixels, origin at the
  // bottom-left, in reading order). Nothing when there is no word.
  static std::optional<PixelBuffer> layOut(const PixelBuffer& bitmap, const std::vector<TextRect>& words,
                                           bool useYOffset, double imageScale, const std::string& borderColor);
};

}  // namespace pictova
