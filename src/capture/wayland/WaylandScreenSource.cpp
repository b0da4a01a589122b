/*
 * Turns copied Wayland outputs into the pixel space used for capture. An output is placed at its
 * logical origin times its scale, its RGBA bytes are reordered for that place, and a selection in
 * the screen's own points becomes a pixel rectangle in the same space. The functions share no
 * state.
 */
#include "capture/wayland/WaylandScreenSource.h"

#include <algorithm>
#include <cmath>

namespace pictova {

PixelRect placeScreenPixels(const Rect& logicalFrame, double scale, int pixelWidth, int pixelHeight) {
  return {static_cast<int>(std::lround(logicalFrame.x * scale)), static_cast<int>(std::lround(logicalFrame.y * scale)),
          pixelWidth, pixelHeight};
}

double outputScale(int pixels, int logical) {
  if (logical <= 0) return 1.0;
  const double ratio = double(pixels) / logical;
  // 1280 pixels over 853 points give about 1.5006, which snaps to 180/120 = 1.5. Since 1.5 * 853 =
  // 1279.5 lies within 1.5 pixels (one point) of 1280, 1.5 is returned; otherwise the raw ratio
  // stands.
  const double snapped = std::round(ratio * 120) / 120;
  return std::abs(snapped * logical - pixels) <= snapped ? snapped : ratio;
}

PixelRect screenPixelsCovering(const CaptureScreen& screen, const Rect& local) {
  const double xScale = screen.frame.width > 0 ? screen.pixelFrame.width / screen.frame.width : screen.scale;
  const double yScale = screen.frame.height > 0 ? screen.pixelFrame.height / screen.frame.height : screen.scale;
  // Pointer positions come in 1/256 of a point: a corner may land a few thousandths of a pixel
  // off the pixel the pointer was on.
  constexpr double kEpsilon = 0.01;
  // Edges widen to whole pixels, but 99.996 gives 100 here, not 99.
  const int left = int(std::floor(local.minX() * xScale + kEpsilon));
  const int top = int(std::floor(local.minY() * yScale + kEpsilon));
  const int right = int(std::ceil(local.maxX() * xScale - kEpsilon));
  const int bottom = int(std::ceil(local.maxY() * yScale - kEpsilon));
  const PixelRect area{screen.pixelFrame.x + left, screen.pixelFrame.y + top, std::max(0, right - left),
                       std::max(0, bottom - top)};
  // Clipped, so a selection reaching past the screen yields only pixels that exist.
  return area.intersection(screen.pixelFrame);
}

std::shared_ptr<const ScreenPixels> screenPixelsFromRGBA(const PixelBuffer& image, const PixelRect& area) {
  auto pixels = ScreenPixels::create({area.x, area.y, image.width(), image.height()});
  if (!pixels) return nullptr;
  for (int y = 0; y < image.height(); ++y) {
    const std::uint8_t* from = image.row(y);
    std::uint8_t* to = pixels->row(y);
    for (int x = 0; x < image.width(); ++x, from += 4, to += 4) {
      to[0] = from[2];
      to[1] = from[1];
      to[2] = from[0];
      to[3] = 255;
    }
  }
  return std::make_shared<const ScreenPixels>(std::move(*pixels));
}

}  // namespace pictova
