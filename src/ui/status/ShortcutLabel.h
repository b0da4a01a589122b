#pragma once

#include <string>

#include "foundation/KeyboardShortcut.h"

namespace pictova {

// A shortcut as the desktop writes it for people ("Ctrl+Alt+Super+4").
std::string shortcutLabel(const KeyboardShortcut& shortcut);

}  // namespace pictova
