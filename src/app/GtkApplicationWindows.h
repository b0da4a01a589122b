#pragma once

#include <memory>
#include <vector>

#include "app/ApplicationWindows.h"

namespace pictova {

// ApplicationWindows over GTK's toplevel windows: normal (not popup) windows that are shown with
// an opacity above 0. Popups (selection overlays, the bezel) are left alone.
class GtkApplicationWindows final : public ApplicationWindows {
 public:
  GtkApplicationWindows();
  ~GtkApplicationWindows() override;
  GtkApplicationWindows(const GtkApplicationWindows&) = delete;
  GtkApplicationWindows& operator=(const GtkApplicationWindows&) = delete;

  int hideVisibleWindows() override;
  void restoreHiddenWindows() override;

 private:
  struct HiddenWindow;  // weak: a window closed meanwhile is simply gone
  std::vector<std::unique_ptr<HiddenWindow>> hidden_;
};

}  // namespace pictova
