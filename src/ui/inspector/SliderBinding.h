#pragma once

#include <functional>
#include <string>

#include "foundation/SettingsStore.h"

typedef struct _GtkWidget GtkWidget;
typedef struct _GtkRange GtkRange;

namespace pictova {

// Keeps a slider and a number setting in step, both ways: moving the slider stores its whole
// value, and a change of the setting from anywhere (a preset, the numeric entry) moves the
// slider without counting as the user's change. `onUserChange` runs after the value is stored.
class SliderBinding {
 public:
  SliderBinding(GtkWidget* scale, SettingsStore& store, std::string key, double fallback,
                std::function<void()> onUserChange = {});
  ~SliderBinding();
  SliderBinding(const SliderBinding&) = delete;
  SliderBinding& operator=(const SliderBinding&) = delete;

  GtkWidget* widget() const { return scale_; }
  const std::string& key() const { return key_; }
  // The slider's whole value, and its range.
  int value() const;
  int maximum() const;
  // Stores a value (bounded by the range) as the user's change would.
  void setByUser(int value);

 private:
  static void onValueChanged(GtkRange* range, void* self);
  void showStoredValue();

  GtkWidget* scale_;
  SettingsStore& store_;
  std::string key_;
  double fallback_;
  std::function<void()> onUserChange_;
  unsigned long handler_ = 0;
  SettingsStore::Connection observer_;
};

}  // namespace pictova
