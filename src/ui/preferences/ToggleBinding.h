#pragma once

#include <functional>
#include <string>

#include "foundation/SettingsStore.h"

typedef struct _GtkWidget GtkWidget;
typedef struct _GtkToggleButton GtkToggleButton;

namespace pictova {

// Keeps a check box and a boolean setting in step, both ways: the user's click writes the
// setting, and a change of the setting from anywhere (another window, the editor) moves the
// check box. `onUserChange` runs after the user's click has been stored.
class ToggleBinding {
 public:
  ToggleBinding(GtkWidget* toggle, SettingsStore& store, std::string key, bool fallback,
                std::function<void(bool on)> onUserChange = {});
  ~ToggleBinding();
  ToggleBinding(const ToggleBinding&) = delete;
  ToggleBinding& operator=(const ToggleBinding&) = delete;

  GtkWidget* widget() const { return toggle_; }

 private:
  static void onToggled(GtkToggleButton* button, void* self);
  void showStoredValue();

  GtkWidget* toggle_;  // a reference of ours, so the handler can be taken off at the end
  SettingsStore& store_;
  std::string key_;
  bool fallback_;
  std::function<void(bool)> onUserChange_;
  unsigned long handler_ = 0;
  SettingsStore::Connection observer_;
};

}  // namespace pictova
