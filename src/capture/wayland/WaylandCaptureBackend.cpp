/*
 * Turns regions and windows of the still screen copies into PNG captures, and lists the windows
 * that can be picked. Both captures work out their pixel rectangle on the calling thread, then
 * leave cutting and encoding to the worker pool. The completion gets the result, a failure, or
 * nothing if the context was no longer active at the start. The lookup stays on the calling
 * thread, waits for the lister and describes its windows afresh for each screen.
 */
#include "capture/wayland/WaylandCaptureBackend.h"

#include <unistd.h>

#include <cmath>

#include "capture/CapturePngWriter.h"
#include "capture/wayland/WaylandScreenSource.h"
#include "capture/wayland/WaylandWindowLister.h"
#include "foundation/Log.h"
#include "foundation/OnceCallback.h"
#include "foundation/WorkerPool.h"

namespace pictova {

void WaylandCaptureBackend::captureRegion(const CaptureSelection& selection, const CaptureContext& context,
                                          CaptureBackendCompletion completion) {
  if (!context.isActive()) return completion(std::nullopt);
  // The job and the error handler below both hold this wrapped completion, so either path can
  // answer the caller.
  CaptureBackendCompletion answer = OnceCallback<std::optional<CaptureBackendResult>>(std::move(completion));
  const Rect& local = selection.rectInLocalDisplaySpace;
  const PixelRect area = screenPixelsCovering(selection.screen, local);
  PLOG_DEBUG("Wayland region {}x{}{:+}{:+} points at scale {} is {}x{}{:+}{:+} pixels", local.width, local.height,
             local.x, local.y, selection.scale, area.width, area.height, area.x, area.y);
  // The selection and the context are copied into the job, since the caller's references may be
  // gone by the time it runs.
  workers_.run([selection, area, context, completion = answer] {
    const auto& frozen = selection.screen.frozenPixels;
    // A missing screen copy and an area outside it both end as no pixels, and get the same
    // failure.
    const auto pixels = frozen ? frozen->view(area) : std::nullopt;
    if (!pixels) {
      PLOG_ERROR("Wayland region capture failed: the selection lies outside the screen copy");
      return completion(CaptureFailure{"Screenshot failed", "the selection lies outside the screen copy"});
    }
    context.trace->recordEvent("screenCaptureCompleted");
    // Encoded straight from the still copy, with the capture encoder.
    CapturePngEncoder encoder;
    if (auto written = writeCapturePNG(encoder, *pixels, selection.scale, selection.rectInDisplaySpace, context))
      return completion(std::move(*written));
    completion(CaptureFailure{"Screenshot failed", std::nullopt});
  }, [answer](const std::string& what) { answer(CaptureFailure{"Screenshot failed", what}); });
}

void WaylandCaptureBackend::captureWindow(const SelectableWindow& window, const std::vector<CaptureScreen>& screens,
                                          const CaptureContext& context, CaptureBackendCompletion completion) {
  if (!context.isActive()) return completion(std::nullopt);
  const CaptureScreen* screen = nullptr;
  for (const auto& candidate : screens)
    if (candidate.displayID == window.displayID) screen = &candidate;
  // A scale of 0 or less is refused here because the conversion to points below divides by it.
  if (!screen || !screen->frozenPixels || screen->scale <= 0) {
    PLOG_ERROR("Wayland window capture failed: the window's screen has no copy");
    return completion(CaptureFailure{"Window capture failed", "the window's screen has no copy"});
  }
  const PixelRect visible = window.rootRect.intersection(screen->pixelFrame);
  // Pixels back to points in the layout: at scale 2, on a screen whose pixels start at x 0 and
  // whose frame starts at x 1920, a window at pixel 300 and 800 pixels wide lies at 300 / 2 + 1920
  // = 2070 and is 400 points wide.
  const Rect rect{(visible.x - screen->pixelFrame.x) / screen->scale + screen->frame.x,
                  (visible.y - screen->pixelFrame.y) / screen->scale + screen->frame.y, visible.width / screen->scale,
                  visible.height / screen->scale};
  CaptureBackendCompletion answer = OnceCallback<std::optional<CaptureBackendResult>>(std::move(completion));
  // Takes just the fields it needs, as the screen pointer leads into the caller's vector, which
  // the job must not rely on.
  workers_.run([frozen = screen->frozenPixels, visible, rect, scale = screen->scale, context, completion = answer] {
    const auto pixels = frozen->view(visible);
    if (!pixels) return completion(CaptureFailure{"Window capture failed", "the window is not on screen"});
    context.trace->recordEvent("screenCaptureCompleted");
    CapturePngEncoder encoder;
    if (auto written = writeCapturePNG(encoder, *pixels, scale, rect, context)) return completion(std::move(*written));
    completion(CaptureFailure{"Window capture failed", std::nullopt});
  }, [answer](const std::string& what) { answer(CaptureFailure{"Window capture failed", what}); });
}

WindowLookupResult WaylandCaptureBackend::lookupWindows(const std::vector<CaptureScreen>& screens) {
  WindowLookupResult result;
  // Without a lister the result carries a message besides the error text; a failed listing below
  // sets only the error.
  if (!windows_) {
    result.error = "the compositor tells no window's place";
    result.message = "Window selection is not available on this desktop";
    return result;
  }
  std::string error;
  auto windows = windows_->listWindows(&error);
  if (!windows) {
    result.error = error;
    return result;
  }
  // Set even when the list is empty: the lister answered, it just found no windows.
  result.hasContent = true;
  // Each screen has a pixel space of its own scale: describe the windows in each and cut them
  // screen by screen.
  for (const auto& screen : screens) {
    std::vector<WindowDescription> described;
    for (const auto& window : *windows) {
      WindowDescription d;
      d.windowID = d.frameID = window.id;
      // Display space is the compositor's layout: the window in this screen's own points, then
      // in its pixels (what lies off the screen is cut away here).
      const Rect local{window.logicalFrame.x - screen.frame.x, window.logicalFrame.y - screen.frame.y,
                       window.logicalFrame.width, window.logicalFrame.height};
      // A window at x 1900, 100 points wide, gets a local x of -20 on a screen that starts at
      // 1920, so 80 of its points lie on this screen.
      d.rootRect = screenPixelsCovering(screen, local);
      d.viewable = true;
      d.processID = window.processID;
      d.title = window.title;
      described.push_back(std::move(d));
    }
    for (auto& entry : buildSelectableWindows(described, {screen}, static_cast<int>(getpid())))
      result.windows.push_back(std::move(entry));
  }
  return result;
}

}  // namespace pictova
