#pragma once

#include "capture/CaptureBackend.h"

namespace pictova {

class WaylandWindowLister;
class WorkerPool;

// Captures on a Wayland session, always from the screens' still copies the overlay showed: the
// region is cut from its screen's copy, a window from the copy of each screen it is on (what was
// in front of it stays, as on X11 without a compositing manager). Windows can only be picked
// where a lister knows them.
class WaylandCaptureBackend final : public CaptureBackend {
 public:
  WaylandCaptureBackend(WorkerPool& workers, WaylandWindowLister* windows) : workers_(workers), windows_(windows) {}

  void captureRegion(const CaptureSelection& selection, const CaptureContext& context,
                     CaptureBackendCompletion completion) override;
  void captureWindow(const SelectableWindow& window, const std::vector<CaptureScreen>& screens,
                     const CaptureContext& context, CaptureBackendCompletion completion) override;
  WindowLookupResult lookupWindows(const std::vector<CaptureScreen>& screens) override;

 private:
  WorkerPool& workers_;
  WaylandWindowLister* windows_;
};

}  // namespace pictova
