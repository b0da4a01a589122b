#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "capture/CaptureGeometry.h"

namespace pictova {

// A window as a Wayland compositor that tells window geometry describes it.
struct WaylandWindow {
  std::uint32_t id = 0;
  // Where the window shows, decorations included, in the layout's logical points.
  Rect logicalFrame;
  std::optional<int> processID;
  std::string title;
};

// The windows on the visible workspaces, frontmost first. Plain Wayland has no way to ask; only
// compositors with an interface of their own for it (sway's IPC) have a lister.
class WaylandWindowLister {
 public:
  virtual ~WaylandWindowLister() = default;
  virtual std::optional<std::vector<WaylandWindow>> listWindows(std::string* error) = 0;
};

}  // namespace pictova
