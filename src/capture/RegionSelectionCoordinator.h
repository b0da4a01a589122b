#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "capture/RegionSelectionResult.h"
#include "capture/RegionSelectionView.h"
#include "capture/RetiredOverlays.h"
#include "capture/SelectionOverlay.h"
#include "foundation/MainQueue.h"
#include "foundation/WeakGuard.h"

namespace pictova {

// Covers every screen with a region overlay and reports exactly one result, 0.04 seconds after
// the overlays have gone (so they never show in the capture). Used for one capture only.
class RegionSelectionCoordinator {
 public:
  RegionSelectionCoordinator(MainQueue& queue, SelectionOverlayFactory& factory, std::vector<CaptureScreen> screens);
  ~RegionSelectionCoordinator();
  RegionSelectionCoordinator(const RegionSelectionCoordinator&) = delete;
  RegionSelectionCoordinator& operator=(const RegionSelectionCoordinator&) = delete;

  void begin(std::function<void()> overlayPresented, std::function<void()> selectionEnded,
             std::function<void(RegionSelectionResult)> completion);
  // Closes the overlays without calling the completion.
  void cancel();

  bool isActive() const { return isActive_; }

 private:
  void finish(RegionSelectionResult result);
  void deliver(RegionSelectionResult result);
  void closeOverlays();

  MainQueue& queue_;
  SelectionOverlayFactory& factory_;
  std::vector<CaptureScreen> screens_;
  std::vector<std::unique_ptr<RegionSelectionView>> views_;
  std::vector<std::unique_ptr<SelectionOverlayWindow>> windows_;
  RetiredOverlays<RegionSelectionView> retired_;
  std::function<void(RegionSelectionResult)> completion_;
  std::function<void()> selectionEnded_;
  bool isActive_ = false;
  TimerHandle deliveryTimer_;
  WeakGuard guard_;
};

// The delay between closing the overlays and reporting the result.
inline constexpr double OVERLAY_CLOSE_DELAY_SECONDS = 0.04;
inline constexpr double OVERLAY_FADE_IN_SECONDS = 0.12;

}  // namespace pictova
