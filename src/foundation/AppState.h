#pragma once

#include <string>

#include "foundation/KeyboardShortcut.h"

namespace pictova {

class SettingsStore;

// The reads of remembered state that have a rule of their own beyond "stored value or fallback".
class AppState {
 public:
  explicit AppState(const SettingsStore& store) : store_(store) {}

  // The stored shortcut, or the built-in default when absent or not convertible.
  KeyboardShortcut captureShortcut() const;  // "global-hotkey"
  KeyboardShortcut copyShortcut() const;     // "take-and-copy-to-clipboard-hotkey"
  bool captureShortcutEnabled() const;       // "global-hotkey-enabled", true when absent
  bool copyShortcutEnabled() const;          // "take-and-copy-to-clipboard-hotkey-enabled", true when absent
  bool showStatusIcon() const;               // "show-status-icon", true when absent

 private:
  const SettingsStore& store_;
};

}  // namespace pictova
