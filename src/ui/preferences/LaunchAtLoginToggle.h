#pragma once

#include <functional>
#include <string>

#include "foundation/Autostart.h"

typedef struct _GtkWidget GtkWidget;
typedef struct _GtkToggleButton GtkToggleButton;

namespace pictova {

// The "Launch at login" check box. Its state is the autostart entry itself, not a setting: a
// click writes or removes the entry, and showEntryState() reads it again (the window calls it at
// every appearance, since the entry may change outside the program). When the entry cannot be
// changed the check box goes back and onFailure hears why.
class LaunchAtLoginToggle {
 public:
  LaunchAtLoginToggle(Autostart autostart, std::function<void(const std::string& error)> onFailure);
  ~LaunchAtLoginToggle();
  LaunchAtLoginToggle(const LaunchAtLoginToggle&) = delete;
  LaunchAtLoginToggle& operator=(const LaunchAtLoginToggle&) = delete;

  GtkWidget* widget() const { return check_; }
  void showEntryState();

 private:
  static void onToggled(GtkToggleButton* button, void* self);
  void setActive(bool on);

  Autostart autostart_;
  std::function<void(const std::string&)> onFailure_;
  GtkWidget* check_;  // our reference
  unsigned long handler_ = 0;
};

}  // namespace pictova
