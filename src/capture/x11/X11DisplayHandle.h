#pragma once

#include <memory>

typedef struct _XDisplay Display;

namespace pictova::x11 {

// An X connection of our own, closed on destruction. (Kept free of Xlib's headers, whose macros
// clash with other code.)
struct DisplayCloser {
  void operator()(Display* display) const;
};
using DisplayPtr = std::unique_ptr<Display, DisplayCloser>;

// Opens a connection to the display named by DISPLAY. Null when that fails.
DisplayPtr openDisplay();

// Turns on Xlib's locking, so that connections and the error handler may be used from several
// threads. Must come before any other Xlib call of the process, GTK's opening of its display
// included: first thing in main. False when Xlib has no thread support.
bool initThreads();

}  // namespace pictova::x11
