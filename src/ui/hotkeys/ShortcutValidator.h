#pragma once

#include <optional>
#include <string>

#include "foundation/KeyboardShortcut.h"

namespace pictova {

// The rules a global shortcut must meet before the system is asked about it: it holds Ctrl, Alt
// or Super (a grab of a plain or Shift-only key would take that key from every program), and it
// is none of the keys the program's own windows answer (Ctrl+C, Ctrl+S, Ctrl+Shift+S, Ctrl+W,
// Ctrl+0, Ctrl+plus, Ctrl+minus, Escape).
class ShortcutValidator {
 public:
  // The reason the shortcut is refused, or nothing when it may be used.
  static std::optional<std::string> problem(const KeyboardShortcut& shortcut);
};

}  // namespace pictova
