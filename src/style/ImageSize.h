#pragma once

#include <string>
#include <vector>

namespace pictova {

// The editor's canvas for an image: the size the image is drawn at, the background around it
// (padding, inset, watermark line, or a ratio or exact size the user chose) and the smallest
// window that shows it comfortably. All values in points. Construction prints its diagnostic
// lines to standard output; they are also kept in `diagnostics`.
struct ImageSize {
  static constexpr double MAX_EFFECTIVE_WIDTH = 2000;
  static constexpr double HEIGHT_WINDOW_PADDING = 150;
  static constexpr double WIDTH_WINDOW_PADDING = 350;
  static constexpr double MIN_WINDOW_WIDTH = 1200;
  static constexpr double MIN_WINDOW_HEIGHT = 600;
  static constexpr double MAX_WINDOW_WIDTH = 1500;
  static constexpr double MAX_WINDOW_HEIGHT = 1000;

  double effectiveWidth = 0;
  double effectiveHeight = 0;
  double bgWidth = 0;
  double bgHeight = 0;
  double minWindowWidth = 0;
  double minWindowHeight = 0;
  double ratio = 0;
  std::vector<std::string> diagnostics;

  // A ratio value is "auto", "w:h" or "WxH" with decimal integers; anything else, pieces that are
  // not positive, and a ratio or size that would make the canvas larger than the page can hold
  // (kMaxCanvasSide) give the natural canvas. An image of no width counts as one point wide.
  ImageSize(int inset, int padding, const std::string& ratioValue, const std::string& watermarkText, double W,
            double H, bool print = true);
};

}  // namespace pictova
