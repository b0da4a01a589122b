#pragma once

#include <gtk/gtk.h>

#include "ui/GObjectPtr.h"

namespace pictova {

// Puts a top-level window in a window group of its own. GTK confines a grab to its window group,
// and windows without one all share the default group: a modal popover or dialog of one window
// (the preferences' welcome hint) would otherwise take the keyboard and the mouse from every
// other window of the program, editors included. The window keeps the group alive.
inline void giveOwnWindowGroup(GtkWindow* window) {
  GObjectPtr<GtkWindowGroup> group(gtk_window_group_new());
  gtk_window_group_add_window(group.get(), window);
}

}  // namespace pictova
