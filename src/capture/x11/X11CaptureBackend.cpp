/*
 * Reads the pixels of a region or window on a worker thread, writes them as a PNG and answers
 * through the completion. prepareRegionCapture starts a new generation and readies the shared
 * session, captureRegion borrows that session's encoder, and captureEnded releases what the
 * generation set up. A window capture opens a connection per job, tries the composite extension
 * first and falls back to the still copy or the root window. A capture that is no longer active
 * gets an empty answer before any job is queued.
 */
#include "capture/x11/X11CaptureBackend.h"

#include <X11/extensions/Xcomposite.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

#include "capture/CapturePngWriter.h"
#include "capture/x11/X11ScreenGrabber.h"
#include "capture/x11/X11Support.h"
#include "capture/x11/X11WindowLister.h"
#include "foundation/Log.h"
#include "foundation/OnceCallback.h"

namespace pictova::x11 {
namespace {

// The steady clock does not jump when the system time is changed.
double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// An empty result from writeCapturePNG becomes a failure with the given message and no further
// detail.
CaptureBackendResult writeResult(const PixelBuffer& image, double scale, const Rect& rect,
                                 const CaptureContext& context, const char* failureMessage) {
  if (auto written = writeCapturePNG(image, scale, rect, context)) return *written;
  return CaptureFailure{failureMessage, std::nullopt};
}

// The window's own pixels through the composite extension; works while a compositing manager
// keeps the window's contents off screen. None when that is not the case.
std::optional<PixelBuffer> captureComposited(Display* display, X11ScreenGrabber& grabber,
                                             const WindowDescription& window, std::string* error) {
  // The query needs both output variables, though their values are not used. Returning none here
  // leaves the error text alone, since the caller still has another way to get the pixels.
  int eventBase = 0;
  int errorBase = 0;
  if (!XCompositeQueryExtension(display, &eventBase, &errorBase) || !compositorRunning(display)) return std::nullopt;
  const Window frame = window.frameID;
  const auto geometry = windowGeometry(display, frame);
  // The server refuses to name the pixmap of a window that is not viewable.
  if (!geometry || !geometry->viewable) return std::nullopt;
  Pixmap pixmap = None;
  {
    // The window can vanish after the geometry was read, and Xlib's default error handler would
    // end the process. Xlib hands back an ID even when the server rejects the request, so the trap
    // tells whether the pixmap exists.
    X11ErrorTrap trap(display);
    pixmap = XCompositeNameWindowPixmap(display, frame);
    if (trap.failed()) pixmap = None;
  }
  if (pixmap == None) return std::nullopt;
  // The pixmap covers the frame with its border; cut the visible window out of it.
  const int originX = geometry->x - geometry->borderWidth;
  const int originY = geometry->y - geometry->borderWidth;
  // For an 800x600 frame at (100, 50) with a border of 1, the origin is (99, 49) and the pixmap
  // 802x602. A visible window at (100, 50) then starts at (1, 1) inside it.
  const PixelRect pixmapBounds{0, 0, geometry->width + 2 * geometry->borderWidth,
                               geometry->height + 2 * geometry->borderWidth};
  const PixelRect part =
      PixelRect{window.rootRect.x - originX, window.rootRect.y - originY, window.rootRect.width, window.rootRect.height}
          .intersection(pixmapBounds);
  std::optional<PixelBuffer> pixels;
  // An empty overlap leaves the result empty, so the caller falls back to the screen.
  if (!part.isEmpty()) pixels = grabber.grabRGBA(pixmap, part, geometry->depth, geometry->visual, true, error);
  XFreePixmap(display, pixmap);
  return pixels;
}

}  // namespace

X11CaptureBackend::X11CaptureBackend(WorkerPool& workers) : workers_(workers) {}

void X11CaptureBackend::prepareRegionCapture(const std::vector<CaptureScreen>& screens) {
  // A selection never leaves the monitor it started on: the largest monitor bounds the region.
  int width = 0;
  int height = 0;
  bool liveScreen = false;
  // Width and height are maximised separately: monitors of 1920x1200 and 2560x1080 give 2560x1200,
  // which covers a region on either one. A single screen without a still copy is enough to need
  // live reading.
  for (const auto& screen : screens) {
    width = std::max(width, screen.pixelFrame.width);
    height = std::max(height, screen.pixelFrame.height);
    liveScreen = liveScreen || !screen.frozenPixels;
  }
  if (width <= 0 || height <= 0) return;
  // The generation is raised here, on the calling thread, and copied into the job. The job also
  // shares ownership of the session, so it does not depend on this object still existing.
  workers_.run([session = regionSession_, generation = ++generation_, width, height, liveScreen] {
    session->prepare(generation, width, height, liveScreen);
  });
}

void X11CaptureBackend::captureEnded() {
  // The job carries the generation current at this moment; if a later prepare has run by then, the
  // session ignores the release.
  workers_.run([session = regionSession_, generation = generation_] { session->release(generation); });
}

void X11CaptureBackend::captureRegion(const CaptureSelection& selection, const CaptureContext& context,
                                      CaptureBackendCompletion completion) {
  // Checked once, before any work; a capture that ends while its pixels are being written gets
  // its file deleted by the service.
  if (!context.isActive()) return completion(std::nullopt);
  // Answered once: by the job, or with a failure when the job throws.
  CaptureBackendCompletion answer = OnceCallback<std::optional<CaptureBackendResult>>(std::move(completion));
  workers_.run([session = regionSession_, selection, context, completion = answer] {
    const auto started = std::chrono::steady_clock::now();
    const PixelRect area = selection.rootPixelRect();
    std::optional<CaptureBackendResult> result;
    // Runs inside the session's call, while its lock is held and the pixels are valid. It fills
    // result for success and for a failed write alike, and the completion is called after the lock
    // is released.
    auto write = [&](const BGRXPixels& pixels, CapturePngEncoder& encoder) {
      context.trace->recordEvent("screenCaptureCompleted");
      PLOG_DEBUG("X11 region capture elapsed: {:.3f}s", secondsSince(started));
      if (auto written = writeCapturePNG(encoder, pixels, selection.scale, selection.rectInDisplaySpace, context))
        result = *written;
      else
        result = CaptureFailure{"Screenshot failed", std::nullopt};
    };
    std::string error;
    // This path needs no X connection, just the session's encoder.
    if (selection.screen.frozenPixels) {
      // The pixels the user saw under the overlay.
      if (auto pixels = selection.screen.frozenPixels->view(area))
        session->withEncoder([&](CapturePngEncoder& encoder) { write(*pixels, encoder); });
      else
        error = "the selection lies outside the screen copy";
    } else {
      // The returned flag is not needed: if the pixels cannot be read, write does not run and
      // result stays empty.
      session->capture(area, write, &error);
    }
    // Reached with no result only when there were no pixels to write; a failed write has already
    // stored its own failure.
    if (!result) {
      PLOG_ERROR("X11 region capture failed: {}", error);
      return completion(CaptureFailure{"Screenshot failed", error});
    }
    // The handler below answers with the exception's text if the job throws.
    completion(std::move(*result));
  }, [answer](const std::string& what) { answer(CaptureFailure{"Screenshot failed", what}); });
}

void X11CaptureBackend::captureWindow(const SelectableWindow& window, const std::vector<CaptureScreen>& screens,
                                      const CaptureContext& context, CaptureBackendCompletion completion) {
  std::shared_ptr<const ScreenPixels> frozen;
  for (const auto& screen : screens)
    if (screen.frozenPixels) frozen = screen.frozenPixels;
  // Where the window lies in display space, through the screen its entry belongs to.
  Rect rect;
  // With a screen at pixel x 3840, frame x 1920 and scale 2, a window at pixel 4040 lies at (4040
  // - 3840) / 2 + 1920 = 2020, and its 800 pixels become 400 wide. The rectangle keeps its default
  // when no screen matches.
  for (const auto& screen : screens)
    if (screen.displayID == window.displayID && screen.scale > 0)
      rect = {(window.rootRect.x - screen.pixelFrame.x) / screen.scale + screen.frame.x,
              (window.rootRect.y - screen.pixelFrame.y) / screen.scale + screen.frame.y,
              window.rootRect.width / screen.scale, window.rootRect.height / screen.scale};
  if (!context.isActive()) return completion(std::nullopt);
  CaptureBackendCompletion answer = OnceCallback<std::optional<CaptureBackendResult>>(std::move(completion));
  workers_.run([window, frozen, rect, context, completion = answer] {
    const auto started = std::chrono::steady_clock::now();
    std::string error;
    auto display = openDisplay();
    if (!display) {
      error = "unable to open the X display";
      PLOG_ERROR("X11 window capture failed: {}", error);
      return completion(CaptureFailure{"Window capture failed", error});
    }
    // The window may have moved, changed size or closed since it was listed, so it is described
    // afresh. The trap turns an X error from a vanished window into an empty description.
    std::optional<WindowDescription> current;
    {
      X11ErrorTrap trap(display.get());
      current = describeWindow(display.get(), window.windowID);
      if (trap.failed()) current.reset();
    }
    if (!current) {
      error = "the window has gone";
      PLOG_ERROR("X11 window capture failed: {}", error);
      return completion(CaptureFailure{"Window capture failed", error});
    }
    X11ScreenGrabber grabber(display.get());
    std::optional<PixelBuffer> image = captureComposited(display.get(), grabber, *current, &error);
    if (image) PLOG_DEBUG("window pixels read through the composite extension");
    if (!image) {
      // Without a compositing manager the window's hidden parts do not exist anywhere: take what
      // is on screen, from the copy the user saw when there is one.
      const PixelRect visible = current->rootRect.intersection(grabber.rootBounds());
      image = frozen ? frozen->copyRGBA(visible) : grabber.grabRootRGBA(visible, &error);
      // Reading from the copy fills in no error text, so this message stands in unless an earlier
      // step left one.
      if (!image && error.empty()) error = "the window is not on screen";
    }
    if (!image) {
      PLOG_ERROR("X11 window capture failed: {}", error);
      return completion(CaptureFailure{"Window capture failed", error});
    }
    context.trace->recordEvent("screenCaptureCompleted");
    PLOG_DEBUG("X11 window capture elapsed: {:.3f}s", secondsSince(started));
    completion(writeResult(*image, window.scale, rect, context, "Window capture failed"));
  }, [answer](const std::string& what) { answer(CaptureFailure{"Window capture failed", what}); });
}

WindowLookupResult X11CaptureBackend::lookupWindows(const std::vector<CaptureScreen>& screens) {
  WindowLookupResult result;
  // Opened on first use and kept for later lookups. After a failed opening the pointer stays null,
  // so the next lookup tries again.
  if (!mainDisplay_) mainDisplay_ = openDisplay();
  if (!mainDisplay_) {
    result.error = "unable to open the X display";
    return result;
  }
  std::string error;
  auto windows = listWindows(mainDisplay_.get(), &error);
  if (!windows) {
    result.error = error;
    return result;
  }
  // Set only once the list was read, so an empty list can be told from a failed lookup.
  result.hasContent = true;
  result.windows = buildSelectableWindows(*windows, screens, static_cast<int>(getpid()));
  return result;
}

}  // namespace pictova::x11
