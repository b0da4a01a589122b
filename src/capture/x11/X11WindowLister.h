#pragma once

#include <X11/Xlib.h>

#include <optional>
#include <string>
#include <vector>

#include "capture/SelectableWindow.h"

namespace pictova::x11 {

// The top-level windows front to back: the window manager's stacking order
// (_NET_CLIENT_LIST_STACKING), or the X server's own (XQueryTree) without one. None, with an
// error, when the root window cannot be read.
std::optional<std::vector<WindowDescription>> listWindows(Display* display, std::string* error);

// One client window described afresh (it may have moved since the list was made).
std::optional<WindowDescription> describeWindow(Display* display, Window client);

}  // namespace pictova::x11
