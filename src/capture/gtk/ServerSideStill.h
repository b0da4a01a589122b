#pragma once

#include <functional>
#include <memory>

#include "capture/ScreenPixels.h"

typedef struct _cairo_surface cairo_surface_t;

namespace pictova {

// A still copy of a screen held by the window system itself, so that each frame of the overlay
// is a copy there instead of an upload of the pixels from this program.
class ServerSideStill {
 public:
  virtual ~ServerSideStill() = default;
  // A cairo source surface of the pixels, pixel for pixel.
  virtual cairo_surface_t* surface() const = 0;
};

// Puts the pixels where `like` (the overlay's own drawing surface) is drawn; null where that is
// not possible, and the overlay then paints the pixels from here.
using ServerSideStillUploader =
    std::function<std::unique_ptr<ServerSideStill>(const ScreenPixels& pixels, cairo_surface_t* like)>;

}  // namespace pictova
