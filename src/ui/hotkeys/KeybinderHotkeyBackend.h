#pragma once

#include "ui/hotkeys/HotkeyBackend.h"

namespace pictova {

// Global shortcuts as X key grabs through keybinder, on GDK's default display. Without an X11
// display nothing registers and every shortcut has a problem.
class KeybinderHotkeyBackend final : public HotkeyBackend {
 public:
  KeybinderHotkeyBackend();

  std::unique_ptr<HotkeyRegistration> registerShortcut(const KeyboardShortcut& shortcut, const std::string& command,
                                                       std::function<void()> handler) override;
  std::optional<std::string> registrationProblem(const KeyboardShortcut& shortcut) override;

 private:
  bool supported_ = false;
};

}  // namespace pictova
