/*
 * Ties a rectangle chosen on one screen to display space and to root window pixels.
 */
#include "capture/CaptureSelection.h"

#include "foundation/Log.h"

namespace pictova {

std::optional<CaptureSelection> CaptureSelection::make(const CaptureScreen& screen, const Rect& localRect) {
  if (screen.scale <= 0 || screen.pixelFrame.isEmpty()) {
    PLOG_ERROR("unable to resolve display ID for selected screen");
    return std::nullopt;
  }
  if (localRect.isEmpty()) return std::nullopt;
  CaptureSelection selection;
  selection.screen = screen;
  selection.rectInLocalDisplaySpace = localRect;
  // On a screen whose frame starts at x 1920, a local x of 100 becomes 2020.
  selection.rectInDisplaySpace = localRect.offsetBy(screen.frame.x, screen.frame.y);
  selection.scale = screen.scale;
  return selection;
}

PixelRect CaptureSelection::rootPixelRect() const {
  const PixelRect local = pixelRectCovering(rectInLocalDisplaySpace, scale);
  const PixelRect onRoot{local.x + screen.pixelFrame.x, local.y + screen.pixelFrame.y, local.width, local.height};
  // Rounding outwards can pass the screen's edge by a pixel, which this cuts off.
  return onRoot.intersection(screen.pixelFrame);
}

}  // namespace pictova
