#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "capture/RetiredOverlays.h"
#include "capture/SelectableWindow.h"
#include "capture/SelectionOverlay.h"
#include "capture/WindowSelectionView.h"
#include "foundation/MainQueue.h"
#include "foundation/WeakGuard.h"

namespace pictova {

// Covers every screen with a window overlay, highlights the window under the pointer on every
// screen it touches and reports the clicked window, or none on Escape, once, 0.04 seconds after
// the overlays have gone. Used for one capture only.
class WindowSelectionCoordinator {
 public:
  WindowSelectionCoordinator(MainQueue& queue, SelectionOverlayFactory& factory, std::vector<CaptureScreen> screens,
                             std::vector<SelectableWindow> selectableWindows);
  ~WindowSelectionCoordinator();
  WindowSelectionCoordinator(const WindowSelectionCoordinator&) = delete;
  WindowSelectionCoordinator& operator=(const WindowSelectionCoordinator&) = delete;

  void begin(std::function<void()> overlayPresented, std::function<void()> selectionEnded,
             std::function<void(std::optional<SelectableWindow>)> completion);
  // Closes the overlays without calling the completion.
  void cancel();

  bool isActive() const { return isActive_; }
  std::optional<std::uint32_t> hoveredWindowID() const { return hoveredWindowID_; }
  // How often the views were asked to redraw for a change of hover (for tests and diagnostics).
  int hoverRedraws() const { return hoverRedraws_; }

 private:
  void updateHover(std::optional<std::uint32_t> windowID);
  void initialHover();
  void select(const SelectableWindow& window);
  void deliver(std::optional<SelectableWindow> window);
  void closeOverlays();

  MainQueue& queue_;
  SelectionOverlayFactory& factory_;
  std::vector<CaptureScreen> screens_;
  std::vector<SelectableWindow> selectableWindows_;
  std::vector<std::unique_ptr<WindowSelectionView>> views_;
  std::vector<std::unique_ptr<SelectionOverlayWindow>> windows_;
  RetiredOverlays<WindowSelectionView> retired_;
  std::function<void(std::optional<SelectableWindow>)> completion_;
  std::function<void()> selectionEnded_;
  std::optional<std::uint32_t> hoveredWindowID_;
  bool isActive_ = false;
  int hoverRedraws_ = 0;
  TimerHandle deliveryTimer_;
  WeakGuard guard_;
};

}  // namespace pictova
