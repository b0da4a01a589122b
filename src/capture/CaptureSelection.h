#pragma once

#include <optional>

#include "capture/CaptureGeometry.h"
#include "capture/CaptureScreen.h"

namespace pictova {

// A region chosen on one screen.
struct CaptureSelection {
  CaptureScreen screen;
  // The region in display space: points, origin at the primary monitor's top-left, y down.
  Rect rectInDisplaySpace;
  // The region relative to the top-left corner of its own screen (points, y down).
  Rect rectInLocalDisplaySpace;
  // Device pixels per point.
  double scale = 1.0;

  // Builds the selection from a rectangle in the screen's local view coordinates (which on X11
  // already have their origin at the screen's top-left). None for an empty rectangle.
  static std::optional<CaptureSelection> make(const CaptureScreen& screen, const Rect& localRect);

  // The device pixels of the region on the root window, kept inside the screen.
  PixelRect rootPixelRect() const;
};

}  // namespace pictova
