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

}  // namespace pictova::x11
