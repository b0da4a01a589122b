#pragma once

#include <X11/Xlib.h>

#include <optional>
#include <string>

#include "capture/CaptureGeometry.h"
#include "capture/ScreenPixels.h"
#include "image/PixelBuffer.h"

namespace pictova::x11 {

// Reads pixels from a window or pixmap: through shared memory (XShm) when the server offers it
// for this connection, with XGetImage otherwise. One connection, one thread.
class X11ScreenGrabber {
 public:
  explicit X11ScreenGrabber(Display* display);

  // A part of the root window as BGRX (what the overlay shows as its still copy). The area is
  // clipped to the root window.
  std::optional<ScreenPixels> grabRoot(PixelRect area, std::string* error = nullptr);
  // A part of a drawable as RGBA. With keepAlpha a 32-bit drawable's alpha is kept (a
  // translucent window); otherwise every pixel is opaque.
  std::optional<PixelBuffer> grabRGBA(Drawable drawable, const PixelRect& area, int depth, Visual* visual,
                                      bool keepAlpha, std::string* error = nullptr);
  std::optional<PixelBuffer> grabRootRGBA(PixelRect area, std::string* error = nullptr);

  bool usesSharedMemory() const { return shmAvailable_; }
  PixelRect rootBounds() const;

 private:
  // Reads into an XImage; the caller converts. Null on failure (error filled).
  struct Grab;
  bool read(Drawable drawable, const PixelRect& area, int depth, Visual* visual, Grab& grab, std::string* error);

  Display* display_;
  bool shmAvailable_ = false;
};

}  // namespace pictova::x11
