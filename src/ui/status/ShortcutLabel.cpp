/*
 * Turns a shortcut's accelerator text into a readable label by parsing it and letting GTK write
 * out key and modifiers.
 */
#include "ui/status/ShortcutLabel.h"

#include <gtk/gtk.h>

namespace pictova {

std::string shortcutLabel(const KeyboardShortcut& shortcut) {
  guint key = 0;
  GdkModifierType modifiers{};
  gtk_accelerator_parse(shortcut.accelerator().c_str(), &key, &modifiers);
  // GTK sets the key to 0 when it cannot parse the text, which is then returned unchanged.
  if (key == 0) return shortcut.accelerator();
  gchar* label = gtk_accelerator_get_label(key, modifiers);
  std::string text = label ? label : "";
  g_free(label);
  return text;
}

}  // namespace pictova
