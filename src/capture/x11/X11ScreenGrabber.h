#pragma once

#include <X11/Xlib.h>

#include <cstddef>
#include <functional>
#include <memory>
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
  ~X11ScreenGrabber();
  X11ScreenGrabber(const X11ScreenGrabber&) = delete;
  X11ScreenGrabber& operator=(const X11ScreenGrabber&) = delete;

  // Keeps a shared-memory segment of at least `bytes`, already touched, for the reads that fit
  // in it, instead of setting up a new one for each read. False when shared memory is not
  // available (reads then go through XGetImage).
  bool keepSharedMemory(std::size_t bytes);
  void dropSharedMemory();

  // Reads a part of the root window (clipped to it) and hands its pixels to `use` while they
  // are still in the read's memory: no copy for the usual 24-bit visual. False (error filled)
  // when nothing could be read; `use` is not called then.
  bool withRootPixels(PixelRect area, const std::function<void(const BGRXPixels&)>& use,
                      std::string* error = nullptr);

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
  class SharedSegment;
  bool read(Drawable drawable, const PixelRect& area, int depth, Visual* visual, Grab& grab, std::string* error);

  Display* display_;
  bool shmAvailable_ = false;
  std::unique_ptr<SharedSegment> kept_;
};

}  // namespace pictova::x11
