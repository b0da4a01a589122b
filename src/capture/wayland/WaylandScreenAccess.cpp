/*
 * Decides whether the screen can be captured by running the probe, and remembers its answer for
 * later readers. Both methods probe afresh, so the stored problem comes from whichever ran last.
 */
#include "capture/wayland/WaylandScreenAccess.h"

#include "foundation/Log.h"

namespace pictova {

bool WaylandScreenAccess::hasAccess() {
  lastProblem_ = probe_();
  return !lastProblem_;
}

void WaylandScreenAccess::showPermissionsWindow() {
  // Asked again because the cause may have gone since the last check, in which case no window is
  // shown.
  lastProblem_ = probe_();
  if (!lastProblem_) {
    PLOG_INFO("screen capture is available again; no permissions window");
    return;
  }
  PLOG_WARNING("screen capture is not available: {}", *lastProblem_);
  // Without a presenter the warning in the log is all that happens.
  if (presenter_) presenter_->showPermissions(waylandPermissionsText(*lastProblem_));
}

std::string waylandPermissionsText(const std::string& missing) {
  return "Pictova cannot capture the screen.\n\n" + missing +
         "\n\nOn Wayland, Pictova copies the screen through the compositor's screen copies (sway and other "
         "wlroots compositors) or through the desktop portal's Screenshot interface (install xdg-desktop-portal "
         "and the portal of your desktop, such as xdg-desktop-portal-gnome, -kde or -wlr, and allow Pictova to take "
         "screenshots in the desktop's privacy settings). Then start Pictova again.";
}

}  // namespace pictova
