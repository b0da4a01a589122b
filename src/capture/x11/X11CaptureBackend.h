#pragma once

#include <memory>

#include "capture/CaptureBackend.h"
#include "capture/x11/X11RegionCaptureSession.h"
#include "capture/x11/X11DisplayHandle.h"
#include "foundation/WorkerPool.h"

namespace pictova::x11 {

// Region and window capture on X11. The pixels are read and the PNG written on a worker thread;
// regions over a connection and memory made ready while the user selects, windows over a
// connection of their own. The window list is read on the main thread.
class X11CaptureBackend final : public CaptureBackend {
 public:
  explicit X11CaptureBackend(WorkerPool& workers);

  void prepareRegionCapture(const std::vector<CaptureScreen>& screens) override;
  void captureEnded() override;
  void captureRegion(const CaptureSelection& selection, const CaptureContext& context,
                     CaptureBackendCompletion completion) override;
  void captureWindow(const SelectableWindow& window, const std::vector<CaptureScreen>& screens,
                     const CaptureContext& context, CaptureBackendCompletion completion) override;
  WindowLookupResult lookupWindows(const std::vector<CaptureScreen>& screens) override;

 private:
  WorkerPool& workers_;
  std::shared_ptr<X11RegionCaptureSession> regionSession_ = std::make_shared<X11RegionCaptureSession>();
  unsigned generation_ = 0;  // main thread
  DisplayPtr mainDisplay_;  // for the window list, main thread only
};

}  // namespace pictova::x11
