#pragma once

#include <gtk/gtk.h>

namespace pictova {

// Marks the chosen one among the inspector's choice buttons ("pv-choice"): a blue outline.
inline void highlightChoice(GtkWidget* widget, bool on) {
  GtkStyleContext* context = gtk_widget_get_style_context(widget);
  if (on) gtk_style_context_add_class(context, "pv-selected");
  else gtk_style_context_remove_class(context, "pv-selected");
}

}  // namespace pictova
