#pragma once

#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "capture/CaptureGeometry.h"
#include "capture/x11/X11DisplayHandle.h"
#include "capture/x11/X11ScreenGrabber.h"
#include "image/CapturePngEncoder.h"

namespace pictova::x11 {

// What a live region capture needs at the moment the selection ends: a connection of its own, a
// shared-memory segment as large as the largest monitor and the PNG encoder's work memory, all
// set up and touched while the user is still selecting. Without it, handing out and clearing
// fresh memory takes longer than reading and encoding the pixels. Worker threads; one at a time
// (the calls wait for each other).
class X11RegionCaptureSession {
 public:
  X11RegionCaptureSession() = default;
  X11RegionCaptureSession(const X11RegionCaptureSession&) = delete;
  X11RegionCaptureSession& operator=(const X11RegionCaptureSession&) = delete;

  // Gets ready for regions up to the given size, for the capture numbered `generation`; the
  // screen memory only when the pixels will be read from the live screen. Logged, not fatal,
  // when something cannot be set up: the capture then does it on its own.
  void prepare(unsigned generation, int width, int height, bool liveScreen);
  // Gives the memory back unless a later capture has prepared it since. The connection stays.
  void release(unsigned generation);

  // Runs `use` with the prepared encoder, while the session is held.
  void withEncoder(const std::function<void(CapturePngEncoder& encoder)>& use);

  // Reads the area of the root window and hands the pixels to `use` with the prepared encoder,
  // while the session is held. False (error filled) when the pixels cannot be read.
  bool capture(const PixelRect& area,
               const std::function<void(const BGRXPixels& pixels, CapturePngEncoder& encoder)>& use,
               std::string* error);

 private:
  bool connect(std::string* error);

  std::mutex mutex_;
  DisplayPtr display_;
  std::optional<X11ScreenGrabber> grabber_;
  CapturePngEncoder encoder_;
  unsigned generation_ = 0;
};

}  // namespace pictova::x11
