#pragma once

#include <string>

#include "foundation/KeyboardShortcut.h"

namespace pictova {

// Hears how a recording ended, by the recorder's shortcut id. Main thread only.
class HotkeyRecorderDelegate {
 public:
  // The recorded shortcut passed the validator.
  virtual void shortcutAccepted(const std::string& shortcutID, const KeyboardShortcut& shortcut) = 0;
  // The validator refused the recorded shortcut for the reason given.
  virtual void shortcutRejected(const std::string& shortcutID, const std::string& message) = 0;
  // The user emptied the recorder (BackSpace or Delete).
  virtual void shortcutCleared(const std::string& shortcutID) = 0;

 protected:
  ~HotkeyRecorderDelegate() = default;
};

}  // namespace pictova
