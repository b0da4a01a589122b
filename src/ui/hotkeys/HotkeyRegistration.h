#pragma once

namespace pictova {

// A global shortcut held for the program: registered when made, removed from the system when
// destroyed. Main thread only.
class HotkeyRegistration {
 public:
  virtual ~HotkeyRegistration() = default;
  // False when the system refused it (another program holds the shortcut); then it does nothing.
  virtual bool registered() const = 0;
};

}  // namespace pictova
