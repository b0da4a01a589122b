/*
 * Finds out whether the screen can be read through X11 and tells the user why not. The check goes
 * from cheap to costly: environment, connection, Xwayland, then a real read of one pixel, and the
 * first failure gives the reason. Both methods of the class run it afresh and store the result,
 * which the permissions text is built from.
 */
#include "capture/x11/X11ScreenAccess.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdlib>

#include "capture/x11/X11Support.h"
#include "foundation/Log.h"

namespace pictova::x11 {

ScreenAccessCheck checkScreenAccess() {
  const char* displayName = std::getenv("DISPLAY");
  const char* waylandName = std::getenv("WAYLAND_DISPLAY");
  // An empty DISPLAY counts as unset.
  if (!displayName || !*displayName) {
    if (waylandName && *waylandName)
      return {false, "This is a Wayland session without an X display, and Pictova reads the screen through X11."};
    return {false, "There is no X display to capture (DISPLAY is not set)."};
  }
  auto display = openDisplay();
  if (!display) return {false, std::string("The X display \"") + displayName + "\" cannot be opened."};
  int opcode = 0;
  int event = 0;
  int error = 0;
  // Asked before the test read, since a read that succeeds on Xwayland says nothing about the
  // Wayland desktop.
  if (XQueryExtension(display.get(), "XWAYLAND", &opcode, &event, &error))
    return {false,
            "The X display is Xwayland: it cannot read the pixels of the Wayland desktop, only those of X11 "
            "programs."};
  // Without the trap, a refused XGetImage would end the program through Xlib's default error
  // handler.
  X11ErrorTrap trap(display.get());
  XImagePtr pixel(XGetImage(display.get(), DefaultRootWindow(display.get()), 0, 0, 1, 1, AllPlanes, ZPixmap));
  if (trap.failed() || !pixel) return {false, "The X server refuses to let Pictova read the screen's pixels."};
  return {true, {}};
}

std::string permissionsText(const ScreenAccessCheck& check) {
  return "Pictova cannot capture the screen.\n\n" + check.missing +
         "\n\nPictova captures the screen through X11. To use it, log in to an X11 session (on the login screen "
         "choose a session such as \"GNOME on Xorg\" or \"Plasma (X11)\"), or start Pictova with DISPLAY set to "
         "an X server you are allowed to read, then start Pictova again. In a Wayland session Pictova copies "
         "the screen through Wayland unless PICTOVA_BACKEND=x11 asks for X11.";
}

bool X11ScreenAccess::hasAccess() {
  lastCheck_ = checkScreenAccess();
  return lastCheck_.granted;
}

void X11ScreenAccess::showPermissionsWindow() {
  // Access may have come back since the last check, and then no window is wanted.
  lastCheck_ = checkScreenAccess();
  if (lastCheck_.granted) {
    PLOG_INFO("screen capture is available again; no permissions window");
    return;
  }
  PLOG_WARNING("screen capture is not available: {}", lastCheck_.missing);
  // Without a presenter the warning in the log is the only notice.
  if (presenter_) presenter_->showPermissions(permissionsText(lastCheck_));
}

}  // namespace pictova::x11
