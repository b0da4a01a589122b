#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "capture/CaptureGeometry.h"
#include "capture/ScreenPixels.h"

namespace pictova {

// One monitor as the capture sees it.
struct CaptureScreen {
  // The monitor's number in the platform's monitor list (stable for one capture).
  std::uint32_t displayID = 0;
  std::string name;
  // Where the monitor lies in display space (points, origin at the primary monitor's top-left).
  Rect frame;
  // The same area on the root window, in device pixels.
  PixelRect pixelFrame;
  // Device pixels per point.
  double scale = 1.0;
  // Without a compositing manager the overlay shows a still copy of the monitor taken before it
  // appeared, and a region is cut from that copy: the pixels the user saw. Empty otherwise.
  std::shared_ptr<const ScreenPixels> frozenPixels;

  // The screen's own coordinates (what the overlay view measures): origin at its top-left.
  Rect localBounds() const { return {0, 0, frame.width, frame.height}; }
};

}  // namespace pictova
