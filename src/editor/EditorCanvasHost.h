#pragma once

#include <optional>
#include <vector>

namespace pictova {

// A rectangle on the desktop, in points, y growing downwards.
struct DesktopRect {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
  bool contains(double px, double py) const { return px >= x && px < x + width && py >= y && py < y + height; }
  bool operator==(const DesktopRect&) const = default;
};

struct DesktopPoint {
  double x = 0;
  double y = 0;
  bool operator==(const DesktopPoint&) const = default;
};

// A monitor: its whole frame and the part windows may use (without panels).
struct MonitorArea {
  DesktopRect frame;
  DesktopRect workArea;
};

// What window sizing needs of the editor window and its canvas. Main thread.
class EditorCanvasHost {
 public:
  virtual ~EditorCanvasHost() = default;
  // The page's canvas at 100%, in points.
  virtual void setCanvasSize(double width, double height) = 0;
  // The window's frame; none while there is no window.
  virtual std::optional<DesktopRect> windowFrame() const = 0;
  virtual void setWindowFrame(const DesktopRect& frame) = 0;
  // The monitors in the platform's order.
  virtual std::vector<MonitorArea> monitors() const = 0;
  virtual std::optional<DesktopPoint> pointerPosition() const = 0;
};

}  // namespace pictova
