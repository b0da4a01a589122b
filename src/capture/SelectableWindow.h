#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "capture/CaptureGeometry.h"
#include "capture/CaptureScreen.h"

namespace pictova {

// A top-level window as the window system describes it, before filtering.
struct WindowDescription {
  // The application's own window (the client window the window manager lists).
  std::uint32_t windowID = 0;
  // The outermost window on the root (the window manager's frame), or windowID when unframed.
  std::uint32_t frameID = 0;
  // The window as the user sees it, decorations included and window-manager shadows left out,
  // in root pixels.
  PixelRect rootRect;
  bool viewable = false;
  // Desktop backgrounds and panels are part of the desktop, not windows to pick.
  bool desktopElement = false;
  std::optional<int> processID;
  std::string title;
};

// One entry of the window-selection list: the part of a window on one screen.
struct SelectableWindow {
  std::uint32_t windowID = 0;
  std::uint32_t frameID = 0;
  std::uint32_t displayID = 0;
  // The window's visible part on that screen, in the screen's local coordinates (points, y down).
  Rect localFrame;
  // The whole window in root pixels, as described.
  PixelRect rootRect;
  double scale = 1.0;
  std::string title;
};

// Smallest window offered, in points.
inline constexpr double MIN_SELECTABLE_WINDOW_SIZE = 40.0;

// Filters the windows (viewable, not a desktop element, at least 40 by 40 points, not ours) and
// cuts each into one entry per screen it touches, clipped to that screen. `frontToBack` is the
// stacking order with the topmost window first; the result keeps that order.
std::vector<SelectableWindow> buildSelectableWindows(const std::vector<WindowDescription>& frontToBack,
                                                     const std::vector<CaptureScreen>& screens,
                                                     std::optional<int> ownProcessID,
                                                     const std::set<std::uint32_t>& ownWindows = {});

// The hit-testing form of an entry.
struct WindowSelectionCandidate {
  std::uint32_t windowID = 0;
  Rect localFrame;
};

// The first (frontmost) entry whose frame contains the point.
std::optional<std::uint32_t> windowAtPoint(const std::vector<WindowSelectionCandidate>& candidates, Point point);

}  // namespace pictova
