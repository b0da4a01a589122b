#pragma once

#include <string>

#include "foundation/KeyboardShortcut.h"

namespace pictova {

// A shortcut written in the key syntax of a desktop's own key bindings. Empty for a key code we
// do not know.
struct DesktopKeySyntax {
  // sway's bindsym: modifiers and the xkb keysym name joined by '+', "Ctrl+Alt+Mod4+4".
  static std::string sway(const KeyboardShortcut& shortcut);
  // GNOME's keybinding settings (GTK accelerator text), "<Control><Alt><Super>4".
  static std::string gnome(const KeyboardShortcut& shortcut);
};

}  // namespace pictova
