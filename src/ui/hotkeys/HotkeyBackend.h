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
  // Registers the shortcut. A backend of its own key grabs runs the handler on the main thread
  // at each press while the registration lives; one that hands the shortcut to the desktop's
  // own key bindings has the desktop run this program with `command`, the subcommand that does
  // the same ("edit", "copy"). A refusal by the system gives a registration that is not
  // registered.
  virtual std::unique_ptr<HotkeyRegistration> registerShortcut(const KeyboardShortcut& shortcut,
                                                               const std::string& command,
                                                               std::function<void()> handler) = 0;
  // Why the shortcut cannot be registered (another program holds it, the keyboard has no such
  // key), or nothing when it can. Asks the system; a shortcut this program holds itself must not
  // be asked about.
  virtual std::optional<std::string> registrationProblem(const KeyboardShortcut& shortcut) = 0;

  // What the preferences offer here. Whether shortcuts can be recorded and registered at all;
  // where they cannot, `bindingNote` tells the user what to bind instead.
  virtual bool recordable() const { return true; }
  // One sentence on how the shortcuts are held, for the preferences; empty when there is nothing
  // to say (the program's own key grabs).
  virtual std::string bindingNote() const { return {}; }
  // The desktop's configuration file that can bind the shortcuts before this program starts, as
  // the user reads its name ("sway's configuration"); empty where there is none.
  virtual std::string configurationFile() const { return {}; }
  // The line of that file that binds the shortcut to the subcommand; empty where there is none.
  virtual std::string configurationLine(const KeyboardShortcut&, const std::string& /*command*/) const {
    return {};
  }
};

}  // namespace pictova
