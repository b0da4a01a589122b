/*
 * Tries the compositor's data control first and falls back to GTK's clipboard, so the caller gets
 * a clipboard either way.
 */
#include "ui/wayland/DesktopClipboard.h"

#include <cstdlib>
#include <string>

#include "foundation/Log.h"
#include "ui/SystemClipboard.h"
#include "ui/wayland/WaylandDataControlClipboard.h"

namespace pictova {

std::unique_ptr<Clipboard> makeDesktopClipboard(MainQueue& queue) {
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  // A variable set to nothing counts as unset, so no connection is tried.
  if (wayland && *wayland) {
    std::string reason;
    if (auto clipboard = WaylandDataControlClipboard::connect(wayland, queue, &reason)) {
      PLOG_INFO("clipboard: the Wayland compositor's data control");
      return clipboard;
    }
    PLOG_INFO("clipboard: GTK's, since {}", reason);
  }
  return std::make_unique<SystemClipboard>(queue);
}

}  // namespace pictova
