#pragma once

#include <X11/Xlib.h>

#include <memory>

#include "capture/ScreenPixels.h"
#include "capture/gtk/ServerSideStill.h"

typedef struct _cairo_surface cairo_surface_t;

namespace pictova::x11 {

// The overlay's still copy of a monitor, held by the X server: put there once, then every frame
// of the overlay is a copy inside the server. Painting the client-side pixels instead would send
// them again for each frame through cairo's shared-memory upload pool, which cairo keeps for the
// rest of the program (64 MB for a full-HD screen, half of it counted to the program).
class FrozenScreenSurface final : public ServerSideStill {
 public:
  // The pixels on the X server of the drawable `like`, which must have the usual 24-bit
  // little-endian xRGB layout of the pixels; null when it has another (the caller then paints the
  // client-side pixels) or when the server refuses.
  static std::unique_ptr<FrozenScreenSurface> upload(const ScreenPixels& pixels, cairo_surface_t* like);
  ~FrozenScreenSurface() override;
  FrozenScreenSurface(const FrozenScreenSurface&) = delete;
  FrozenScreenSurface& operator=(const FrozenScreenSurface&) = delete;

  // A cairo source surface of the pixels, pixel for pixel.
  cairo_surface_t* surface() const override { return surface_; }

 private:
  FrozenScreenSurface(Display* display, Pixmap pixmap, cairo_surface_t* surface)
      : display_(display), pixmap_(pixmap), surface_(surface) {}
  Display* display_;
  Pixmap pixmap_;
  cairo_surface_t* surface_;
};

}  // namespace pictova::x11
