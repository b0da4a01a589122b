#pragma once

#include <memory>

#include "editor/Clipboard.h"

namespace pictova {

class MainQueue;

// The clipboard the program should use: on a Wayland session (WAYLAND_DISPLAY set) whose
// compositor offers data control, a WaylandDataControlClipboard, which needs no window of ours
// to own the clipboard; everywhere else (X11, or a Wayland compositor without data control, which
// is logged with the reason) the GtkClipboard one, SystemClipboard. Connecting waits briefly for
// the compositor: call it once, at start-up.
std::unique_ptr<Clipboard> makeDesktopClipboard(MainQueue& queue);

}  // namespace pictova
