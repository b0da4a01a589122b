#pragma once

#include <string>

#include "capture/ScreenAccess.h"

typedef struct _GtkWidget GtkWidget;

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
// permissions window explains what is missing (or, without any display, the log does).
class X11ScreenAccess final : public ScreenAccess {
 public:
  ~X11ScreenAccess() override;
  bool hasAccess() override;
  void showPermissionsWindow() override;
  const ScreenAccessCheck& lastCheck() const { return lastCheck_; }

 private:
  ScreenAccessCheck lastCheck_;
  GtkWidget* window_ = nullptr;  // the window last shown, kept to raise it again
};

}  // namespace pictova::x11
