#pragma once

#include "ui/hotkeys/HotkeyBackend.h"

namespace pictova {

// Where this program knows no way to hold a global shortcut (a Wayland desktop other than sway
// or GNOME): nothing registers, and the preferences tell the user which commands to bind in the
// desktop's own keyboard settings instead of offering recorders.
class ManualHotkeyBackend final : public HotkeyBackend {
 public:
  std::unique_ptr<HotkeyRegistration> registerShortcut(const KeyboardShortcut& shortcut, const std::string& command,
                                                       std::function<void()> handler) override;
  std::optional<std::string> registrationProblem(const KeyboardShortcut& shortcut) override;

  bool recordable() const override { return false; }
  std::string bindingNote() const override;
};

}  // namespace pictova
