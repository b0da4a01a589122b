#pragma once

#include <functional>

namespace pictova {

class EditorController;

// Parts of the shell that other parts of the program provide: the program connects them at
// start-up. One left empty is logged when it is asked for.
struct ShellHooks {
  // The preferences window: shown by the "preferences" command and at launch (unless
  // "settings.hide-window-at-launch"), closed by "hide-windows".
  std::function<void()> showPreferences;
  std::function<void()> hidePreferences;
  // Reopens the screenshot closed last.
  std::function<void()> reopenLastClosed;
  // On the current editor: smart text wrapping on, its vertical-offset option flipped, the wrap
  // redone.
  std::function<void(EditorController&)> smartWrapText;
};

}  // namespace pictova
