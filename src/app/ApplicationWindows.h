#pragma once

namespace pictova {

// The program's own windows that the user sees (editors, preferences), kept out of the way while
// a capture selects. Invisible windows (a prewarmed editor) are never touched. Main thread only.
class ApplicationWindows {
 public:
  virtual ~ApplicationWindows() = default;
  // Hides every visible window and remembers it; returns how many were hidden.
  virtual int hideVisibleWindows() = 0;
  // Shows the remembered windows again (those still alive) and forgets them.
  virtual void restoreHiddenWindows() = 0;
};

}  // namespace pictova
