/*
 * Chooses the clipboard once, by the session's display system; callers see only the Clipboard
 * interface.
 */
#include "app/ProgramClipboard.h"

#include "ui/SystemClipboard.h"
#include "ui/WaylandSurfaces.h"
#include "ui/wayland/DesktopClipboard.h"

namespace pictova {

std::unique_ptr<Clipboard> makeProgramClipboard(MainQueue& queue) {
  if (!onWayland()) return std::make_unique<SystemClipboard>(queue);
  return makeDesktopClipboard(queue);
}

}  // namespace pictova
