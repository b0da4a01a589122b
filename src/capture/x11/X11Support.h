#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "capture/x11/X11DisplayHandle.h"

namespace pictova::x11 {

struct XImageDeleter {
  void operator()(XImage* image) const {
    if (image) XDestroyImage(image);
  }
};
using XImagePtr = std::unique_ptr<XImage, XImageDeleter>;

// Catches the X errors of one connection while it lives; errors of other connections (GTK's,
// or another thread's) go on to the handler that was installed before. Traps on different
// connections may live at the same time on different threads; traps on one connection nest, and
// the innermost one gets the errors. Our handler is installed while any trap lives and the one
// before it is put back when the last trap ends. Needs Xlib's thread support (initThreads).
class X11ErrorTrap {
 public:
  explicit X11ErrorTrap(Display* display);
  ~X11ErrorTrap();
  X11ErrorTrap(const X11ErrorTrap&) = delete;
  X11ErrorTrap& operator=(const X11ErrorTrap&) = delete;

  // Waits for the server to answer everything sent so far; true when an error came back.
  bool failed();
  // The last error's code, 0 when none.
  int errorCode();

 private:
  Display* display_;
  std::atomic<int> errorCode_{0};
};

Atom atom(Display* display, const char* name);
// A property of 32-bit items (CARDINAL, WINDOW, ATOM lists); empty when missing.
std::vector<unsigned long> longListProperty(Display* display, Window window, const char* name, Atom type);
std::optional<std::string> textProperty(Display* display, Window window, const char* name);
// The window's position on the root window and size, in pixels (border included when asked).
struct WindowGeometry {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  int borderWidth = 0;
  bool viewable = false;
  bool overrideRedirect = false;
  int depth = 0;
  Visual* visual = nullptr;
};
std::optional<WindowGeometry> windowGeometry(Display* display, Window window);
// The ancestor of window that is a direct child of the root (the window manager's frame).
Window topLevelAncestor(Display* display, Window window);
// True when a compositing manager runs on the default screen.
bool compositorRunning(Display* display);

}  // namespace pictova::x11
