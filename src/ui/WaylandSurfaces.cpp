/*
 * Recognises a Wayland display by its GDK type and turns a window into a layer-shell surface
 * pinned to a desktop point.
 */
#include "ui/WaylandSurfaces.h"

#include <gtk-layer-shell/gtk-layer-shell.h>
#include <gtk/gtk.h>

#include <cstring>

namespace pictova {

bool onWayland(GtkWidget* widget) {
  GdkDisplay* display = widget ? gtk_widget_get_display(widget) : gdk_display_get_default();
  return display && std::strcmp(G_OBJECT_TYPE_NAME(display), "GdkWaylandDisplay") == 0;
}

bool placeAsOverlayNotification(GtkWindow* window, int x, int y) {
  // Asked before the window is touched, so that a caller told false can still place it another
  // way.
  if (!gtk_layer_is_supported()) return false;
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
  GdkMonitor* monitor = gdk_display_get_monitor_at_point(display, x, y);
  GdkRectangle area{0, 0, 0, 0};
  if (monitor) gdk_monitor_get_geometry(monitor, &area);
  gtk_layer_init_for_window(window);
  gtk_layer_set_namespace(window, "pictova-notification");
  gtk_layer_set_layer(window, GTK_LAYER_SHELL_LAYER_OVERLAY);
  if (monitor) gtk_layer_set_monitor(window, monitor);
  gtk_layer_set_keyboard_mode(window, GTK_LAYER_SHELL_KEYBOARD_MODE_NONE);
  gtk_layer_set_anchor(window, GTK_LAYER_SHELL_EDGE_LEFT, TRUE);
  gtk_layer_set_anchor(window, GTK_LAYER_SHELL_EDGE_TOP, TRUE);
  // Margins count from the monitor's edges, not the desktop's: x 2000 on a monitor starting at
  // 1920 gives 80. Without a monitor the area stays at zero and x is used unchanged.
  gtk_layer_set_margin(window, GTK_LAYER_SHELL_EDGE_LEFT, x - area.x);
  gtk_layer_set_margin(window, GTK_LAYER_SHELL_EDGE_TOP, y - area.y);
  return true;
}

}  // namespace pictova
