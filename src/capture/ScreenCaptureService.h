#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "capture/CaptureArtifact.h"
#include "capture/CaptureBackend.h"
#include "capture/CaptureGenerationGate.h"
#include "capture/RegionSelectionCoordinator.h"
#include "capture/ScreenAccess.h"
#include "capture/SelectionOverlay.h"
#include "capture/UserNotifier.h"
#include "capture/WindowSelectionCoordinator.h"
#include "foundation/MainQueue.h"
#include "foundation/Uuid.h"
#include "foundation/WeakGuard.h"

namespace pictova {

// Turns one capture request (pick a region, or pick a window) into one PNG file, or into nothing
// when the user cancels or something fails. One capture runs at a time; each has 120 seconds.
// Every request, admitted or refused, gets exactly one completion on the main thread.
class ScreenCaptureService {
 public:
  using Completion = std::function<void(std::optional<CaptureArtifact>)>;

  static constexpr double CAPTURE_TIMEOUT_SECONDS = 120.0;
  // The pause between a failed capture's completion and its message.
  static constexpr double FAILURE_NOTICE_DELAY_SECONDS = 0.05;

  // Create on the main thread; the parts must outlive the service.
  ScreenCaptureService(MainQueue& queue, ScreenAccess& access, SelectionOverlayFactory& overlays,
                       CaptureBackend& backend, UserNotifier& notifier);
  ~ScreenCaptureService();
  ScreenCaptureService(const ScreenCaptureService&) = delete;
  ScreenCaptureService& operator=(const ScreenCaptureService&) = delete;

  // onlyWindow starts with window selection, otherwise with region selection (where Space
  // switches to window selection). willStart gets the capture id once the capture is admitted,
  // before any overlay appears; it is not called for a refused request. May be called from any
  // thread. After a completion with an artifact the caller owns the file.
  void capture(bool onlyWindow, std::function<void(const Uuid&)> willStart, Completion completion);

  std::optional<Uuid> activeCaptureID() const { return captureGeneration_->activeID(); }
  bool isSelecting() const;

 private:
  struct CaptureState;
  using StatePtr = std::shared_ptr<CaptureState>;

  void startCapture(bool onlyWindow, std::function<void(const Uuid&)> willStart, Completion completion);
  void scheduleCaptureTimeout(const StatePtr& state);
  void runRegionFlow(const StatePtr& state);
  void runWindowFlow(const StatePtr& state);
  void handleBackendResult(const StatePtr& state, std::optional<CaptureBackendResult> result);
  void fail(const StatePtr& state, const std::string& message, std::optional<std::string> error);
  void finish(const StatePtr& state, std::optional<CapturedImage> image);
  // Hands a backend completion (any thread) back to the main thread, unless the service is gone.
  CaptureBackendCompletion backendCompletion(const StatePtr& state);
  void ensureScreens(const StatePtr& state);

  MainQueue& queue_;
  ScreenAccess& access_;
  SelectionOverlayFactory& overlays_;
  CaptureBackend& backend_;
  UserNotifier& notifier_;
  const std::thread::id mainThread_;

  std::unique_ptr<RegionSelectionCoordinator> regionSelector_;
  std::unique_ptr<WindowSelectionCoordinator> windowSelector_;
  // Shared with the captures' isActive(), which backends may ask on their own threads, also after
  // the service is gone (it then answers false).
  const std::shared_ptr<CaptureGenerationGate> captureGeneration_ = std::make_shared<CaptureGenerationGate>();
  TimerHandle captureTimeoutWorkItem_;
  TimerHandle failureNotice_;
  WeakGuard guard_;
};

}  // namespace pictova
