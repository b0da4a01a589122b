#pragma once

#include <memory>
#include <string>
#include <vector>

#include "capture/CaptureGeometry.h"
#include "capture/CaptureScreen.h"
#include "capture/ScreenPixels.h"

namespace pictova {

// What one output of a Wayland session showed when it was copied.
struct WaylandScreenCopy {
  std::string name;
  // Where the output lies in the compositor's layout, in logical points.
  Rect logicalFrame;
  // Device pixels per point (1.5 on an output scaled by 150%).
  double scale = 1.0;
  // The output's pixels; their area places them in the session's pixel space (see
  // placeScreenPixels), one area per output.
  std::shared_ptr<const ScreenPixels> pixels;
};

// Copies what the outputs of a Wayland session show. Main thread; blocks until the pixels are
// there or the source gives up (a few seconds at most).
class WaylandScreenSource {
 public:
  virtual ~WaylandScreenSource() = default;
  // Every output, in the compositor's order; empty, with the reason, when nothing could be copied.
  virtual std::vector<WaylandScreenCopy> copyScreens(std::string* error) = 0;
};

// Wayland has no root window, so the capture side gets a pixel space of its own: each output's
// pixels start at its logical position times its own scale. Outputs of different scales may
// overlap in that space; nothing crosses outputs (a selection stays on its screen and a window is
// cut once per screen), so they never meet.
PixelRect placeScreenPixels(const Rect& logicalFrame, double scale, int pixelWidth, int pixelHeight);

// The scale of an output whose `logical` points show `pixels` device pixels. Compositors give
// the logical size in whole points, so 1280 pixels at 150% come as 853 points: the ratio is
// taken to the nearest 1/120 (the unit fractional scales come in) where that explains the sizes.
double outputScale(int pixels, int logical);

// The device pixels (in the screen's pixel space, see placeScreenPixels) of a rectangle of the
// screen's own points. Each axis goes by its own ratio of pixels to points: with a logical size
// rounded to whole points the two differ a little at fractional scales, and the compositor maps
// pointer positions by them.
PixelRect screenPixelsCovering(const CaptureScreen& screen, const Rect& local);

// Screen pixels (B, G, R, X) from an opaque RGBA copy, placed at `area`'s origin.
std::shared_ptr<const ScreenPixels> screenPixelsFromRGBA(const PixelBuffer& image, const PixelRect& area);

}  // namespace pictova
