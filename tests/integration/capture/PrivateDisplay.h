#pragma once

#include <sys/types.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "capture/CaptureGeometry.h"

typedef struct _XDisplay Display;

namespace pictova::testing {

struct PrivateDisplayOptions {
  int width = 1280;
  int height = 800;
  bool windowManager = false;
  int scale = 1;  // GDK_SCALE
  // Monitors to lay out with XRandR (the first is primary); one monitor when empty.
  std::vector<PixelRect> monitors;
  // A compositing manager to run (program and arguments), none when empty.
  std::vector<std::string> compositor;
};

inline PrivateDisplayOptions displayOptions(int width, int height, bool windowManager = false, int scale = 1,
                                            std::vector<PixelRect> monitors = {}) {
  PrivateDisplayOptions options;
  options.width = width;
  options.height = height;
  options.windowManager = windowManager;
  options.scale = scale;
  options.monitors = std::move(monitors);
  return options;
}

// An X server of the test's own (Xvfb on a free display number), with openbox when asked,
// made the display of this process (DISPLAY, GDK's default display). Stops everything it
// started when destroyed.
class PrivateDisplay {
 public:
  explicit PrivateDisplay(PrivateDisplayOptions options = {});
  ~PrivateDisplay();
  PrivateDisplay(const PrivateDisplay&) = delete;
  PrivateDisplay& operator=(const PrivateDisplay&) = delete;

  bool ready() const { return ready_; }
  const std::string& error() const { return error_; }
  const std::string& name() const { return name_; }

  // Starts a test window (see tools/TestWindow.cpp) and waits until it has drawn itself.
  // Returns its X window id, 0 on failure.
  unsigned long showWindow(const std::vector<std::string>& arguments);
  // Runs a shell command against this display and returns its exit status.
  int run(const std::string& command) const;
  // What the screen shows in an area (overlays and compositing included), as 0xRRGGBB row by
  // row; empty when it cannot be read.
  std::vector<std::uint32_t> screenPixels(const PixelRect& area) const;
  // The window manager's decorations around a client window: left, right, top, bottom.
  std::optional<std::array<int, 4>> frameExtents(unsigned long window) const;

 private:
  bool start();
  pid_t spawn(const std::vector<std::string>& argv, int* stdoutFd = nullptr);

  PrivateDisplayOptions options_;
  std::string name_;
  std::string error_;
  bool ready_ = false;
  pid_t server_ = -1;
  pid_t windowManager_ = -1;
  pid_t compositor_ = -1;
  std::vector<pid_t> windows_;
  Display* monitorHolder_ = nullptr;  // XRandR monitors live as long as the connection that made them
  // (kept open, like the server, until the process ends)
};

}  // namespace pictova::testing
