#pragma once

#include <filesystem>

#include "capture/CaptureGeometry.h"

namespace pictova {

// What a backend produces: a PNG file and what it holds.
struct CapturedImage {
  std::filesystem::path fileURL;
  int pixelWidth = 0;
  int pixelHeight = 0;
  // Device pixels per point.
  double scale = 1.0;
  // What was captured, in display space (points, origin at the primary monitor's top-left).
  Rect rectInDisplaySpace;
};

}  // namespace pictova
