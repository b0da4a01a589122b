#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "foundation/KeyboardShortcut.h"
#include "ui/hotkeys/HotkeyRegistration.h"

namespace pictova {

// The system's global shortcuts, as the shortcut logic needs them. Main thread only.
class HotkeyBackend {
 public:
  virtual ~HotkeyBackend() = default;
  // Registers the shortcut; the handler runs on the main thread at each press while the
  // registration lives. A refusal by the system gives a registration that is not registered.
  virtual std::unique_ptr<HotkeyRegistration> registerShortcut(const KeyboardShortcut& shortcut,
                                                               std::function<void()> handler) = 0;
  // Why the shortcut cannot be registered (another program holds it, the keyboard has no such
  // key), or nothing when it can. Asks the system; a shortcut this program holds itself must not
  // be asked about.
  virtual std::optional<std::string> registrationProblem(const KeyboardShortcut& shortcut) = 0;
};

}  // namespace pictova
