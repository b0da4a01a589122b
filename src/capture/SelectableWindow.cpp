/*
 * Cuts a stacked list of windows into per-screen entries in points and finds the frontmost one
 * under a point. The outer loop runs over the windows, so entries keep their front-to-back order,
 * and windowAtPoint() depends on that order when it takes the first hit.
 */
#include "capture/SelectableWindow.h"

namespace pictova {

std::vector<SelectableWindow> buildSelectableWindows(const std::vector<WindowDescription>& frontToBack,
                                                     const std::vector<CaptureScreen>& screens,
                                                     std::optional<int> ownProcessID,
                                                     const std::set<std::uint32_t>& ownWindows) {
  std::vector<SelectableWindow> entries;
  for (const auto& window : frontToBack) {
    if (!window.viewable || window.desktopElement || window.rootRect.isEmpty()) continue;
    if (ownWindows.contains(window.windowID) || ownWindows.contains(window.frameID)) continue;
    // A window without a process id never equals ours and stays in.
    if (ownProcessID && window.processID == ownProcessID) continue;
    for (const auto& screen : screens) {
      if (screen.scale <= 0) continue;
      const double width = window.rootRect.width / screen.scale;
      const double height = window.rootRect.height / screen.scale;
      // Measured on the whole window before clipping, and per screen: 60 pixels pass at scale 1
      // but make only 30 points at scale 2.
      if (width < MIN_SELECTABLE_WINDOW_SIZE || height < MIN_SELECTABLE_WINDOW_SIZE) continue;
      // A window at pixel 2120 on a screen that starts at 1920 with scale 2 gets local x 100.
      const Rect local{(window.rootRect.x - screen.pixelFrame.x) / screen.scale,
                       (window.rootRect.y - screen.pixelFrame.y) / screen.scale, width, height};
      const Rect visible = local.intersection(screen.localBounds());
      if (visible.isEmpty()) continue;
      entries.push_back({window.windowID, window.frameID, screen.displayID, visible, window.rootRect, screen.scale,
                         window.title});
    }
  }
  return entries;
}

std::optional<std::uint32_t> windowAtPoint(const std::vector<WindowSelectionCandidate>& candidates, Point point) {
  for (const auto& candidate : candidates)
    if (candidate.localFrame.contains(point)) return candidate.windowID;
  return std::nullopt;
}

}  // namespace pictova
