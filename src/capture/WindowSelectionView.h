#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "capture/CaptureScreen.h"
#include "capture/SelectableWindow.h"
#include "capture/SelectionOverlay.h"

namespace pictova {

// One screen's window overlay: highlights the window under the pointer and reports a click on
// a window; a click where no window is selectable does nothing.
class WindowSelectionView final : public SelectionOverlayContent {
 public:
  static constexpr double HIGHLIGHT_CORNER_RADIUS = 6.0;

  // `selectableWindows` are the entries on this view's screen, front to back.
  WindowSelectionView(CaptureScreen screen, std::vector<SelectableWindow> selectableWindows);

  std::function<void(std::optional<std::uint32_t>)> onHover;
  std::function<void(const SelectableWindow&)> onSelect;
  std::function<void()> onCancel;

  void mouseDown(Point location) override;
  void mouseMoved(Point location) override;
  void mouseDragged(Point location) override { mouseMoved(location); }
  void mouseUp(Point location) override;
  void mouseExited() override;
  void keyDown(OverlayKey key) override;
  // The hovered window's part on this screen as a darkened rounded frame with a white outline.
  void draw(cairo_t* cr) const override;

  const CaptureScreen& screen() const { return screen_; }
  // The frontmost window at a point in local coordinates.
  const SelectableWindow* windowAt(Point location) const;

  bool isSelecting = true;
  std::optional<std::uint32_t> hoveredWindowID;

 private:
  CaptureScreen screen_;
  std::vector<SelectableWindow> selectableWindows_;
  std::vector<WindowSelectionCandidate> candidates_;
};

}  // namespace pictova
