/*
 * Keeps a connection, grabber and encoder ready between captures, with one mutex held through each
 * public call. prepare is optional: capture connects by itself when needed.
 */
#include "capture/x11/X11RegionCaptureSession.h"

#include <chrono>

#include "capture/x11/X11Support.h"
#include "foundation/Log.h"

namespace pictova::x11 {

// Call with mutex_ held. After a failure grabber_ stays empty, so the next call tries again.
bool X11RegionCaptureSession::connect(std::string* error) {
  if (grabber_) return true;
  display_ = openDisplay();
  if (!display_) {
    if (error) *error = "unable to open the X display";
    return false;
  }
  grabber_.emplace(display_.get());
  return true;
}

void X11RegionCaptureSession::prepare(unsigned generation, int width, int height, bool liveScreen) {
  const auto started = std::chrono::steady_clock::now();
  std::lock_guard lock(mutex_);
  generation_ = generation;
  if (!encoder_.reserve(width, height)) PLOG_WARNING("unable to reserve PNG memory for {}x{}", width, height);
  if (!liveScreen) return;
  std::string error;
  if (!connect(&error)) {
    PLOG_WARNING("unable to prepare the region capture: {}", error);
    return;
  }
  // Four bytes per pixel: 2560x1440 needs 14,745,600. Widening before multiplying avoids int
  // overflow.
  if (grabber_->keepSharedMemory(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4)) {
    // One read through the segment, so the server has its side of the memory in place too.
    grabber_->withRootPixels({0, 0, width, height}, [](const BGRXPixels&) {});
  }
  PLOG_DEBUG("region capture prepared for {}x{} in {:.3f}s", width, height,
             std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
}

void X11RegionCaptureSession::release(unsigned generation) {
  std::lock_guard lock(mutex_);
  // If capture 2 was prepared before the release of capture 1 runs, 1 differs from 2 and the
  // memory stays.
  if (generation != generation_) return;
  if (grabber_) grabber_->dropSharedMemory();
  encoder_.release();
}

void X11RegionCaptureSession::withEncoder(const std::function<void(CapturePngEncoder& encoder)>& use) {
  std::lock_guard lock(mutex_);
  // The mutex is not recursive, so `use` must not call back into this session; the same holds for
  // capture.
  use(encoder_);
}

bool X11RegionCaptureSession::capture(
    const PixelRect& area, const std::function<void(const BGRXPixels& pixels, CapturePngEncoder& encoder)>& use,
    std::string* error) {
  std::lock_guard lock(mutex_);
  if (!connect(error)) return false;
  return grabber_->withRootPixels(area, [&](const BGRXPixels& pixels) { use(pixels, encoder_); }, error);
}

}  // namespace pictova::x11
