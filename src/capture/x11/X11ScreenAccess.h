#pragma once

#include <string>

#include "capture/PermissionsPresenter.h"
#include "capture/ScreenAccess.h"

namespace pictova::x11 {

// Whether this session lets us read the screen's pixels, and if not, why.
struct ScreenAccessCheck {
  bool granted = false;
  // What is missing, in a sentence for the user; empty when granted.
  std::string missing;
};

// Reads one pixel of the root window over a connection of our own.
ScreenAccessCheck checkScreenAccess();

// The permissions window's text for a failed check: what is missing and how to run under X11.
std::string permissionsText(const ScreenAccessCheck& check);

// Screen access on X11: granted when the display's pixels can be read. Without it the
// presenter (the program's permissions window) explains what is missing; without a presenter
// (a command-line run) the log does.
class X11ScreenAccess final : public ScreenAccess {
 public:
  explicit X11ScreenAccess(PermissionsPresenter* presenter = nullptr) : presenter_(presenter) {}
  bool hasAccess() override;
  // Checks again, so that what is shown is the reason of now.
  void showPermissionsWindow() override;
  const ScreenAccessCheck& lastCheck() const { return lastCheck_; }

 private:
  PermissionsPresenter* presenter_;
  ScreenAccessCheck lastCheck_;
};

}  // namespace pictova::x11
