#pragma once

#include <memory>

#include "editor/Clipboard.h"

namespace pictova {

class MainQueue;

// The clipboard of the program's session: GTK's on X11 (also when X11 is asked for under
// Xwayland); on Wayland the compositor's data control where it offers it, which needs no window
// of ours to hold the clipboard, else GTK's. Main thread, after GTK is initialised.
std::unique_ptr<Clipboard> makeProgramClipboard(MainQueue& queue);

}  // namespace pictova
