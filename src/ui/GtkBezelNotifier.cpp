/*
 * Writes each message to the log first, then shows it in the bezel only when GDK has a default
 * display.
 */
#include "ui/GtkBezelNotifier.h"

#include <gtk/gtk.h>

#include "foundation/Log.h"

namespace pictova {

GtkBezelNotifier::GtkBezelNotifier(MainQueue& queue) : bezel_(queue) {}

void GtkBezelNotifier::showBezel(const std::string& text, const std::string& icon) {
  PLOG_INFO("bezel [{}]: {}", icon, text);
  if (!gdk_display_get_default()) return;
  bezel_.showBezel(text, icon);
}

}  // namespace pictova
