#pragma once

#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "capture/CaptureContext.h"
#include "capture/CaptureScreen.h"
#include "capture/CaptureSelection.h"
#include "capture/CapturedImage.h"
#include "capture/SelectableWindow.h"

namespace pictova {

// A backend failure: the user's message ("Screenshot failed", "Window capture failed") and the
// underlying error, for the log, when there is one.
struct CaptureFailure {
  std::string message;
  std::optional<std::string> error;
};

// What a backend hands back. An empty optional inside means the capture was no longer active and
// the work was dropped.
using CaptureBackendResult = std::variant<CapturedImage, CaptureFailure>;
using CaptureBackendCompletion = std::function<void(std::optional<CaptureBackendResult>)>;

// The result of looking up the windows on screen.
struct WindowLookupResult {
  std::optional<std::string> error;
  bool hasContent = false;
  std::vector<SelectableWindow> windows;
  // What the user is told when the lookup failed, where the plain "Window capture failed" would
  // not say enough (a desktop that tells no window's place).
  std::optional<std::string> message;
};

// Turns selections into PNG files. Completions may run on any thread.
class CaptureBackend {
 public:
  virtual ~CaptureBackend() = default;

  // A region selection has begun over these screens. Where a region will be read from the live
  // screen, the backend may get ready now (connection, memory) so that little is left to do
  // once the selection ends. Main thread; returns at once.
  virtual void prepareRegionCapture(const std::vector<CaptureScreen>& screens) { (void)screens; }
  // The capture has ended, however it ended: what was made ready for it may go. Main thread.
  virtual void captureEnded() {}

  virtual void captureRegion(const CaptureSelection& selection, const CaptureContext& context,
                             CaptureBackendCompletion completion) = 0;
  // `screens` are those the overlay showed (with their still copies when there was no compositor).
  virtual void captureWindow(const SelectableWindow& window, const std::vector<CaptureScreen>& screens,
                             const CaptureContext& context, CaptureBackendCompletion completion) = 0;
  // The windows the user may pick, front to back, one entry per screen a window touches.
  virtual WindowLookupResult lookupWindows(const std::vector<CaptureScreen>& screens) = 0;
};

}  // namespace pictova
