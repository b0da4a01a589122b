#include "capture/x11/X11ScreenAccess.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <gtk/gtk.h>

#include <cstdlib>

#include "capture/x11/X11Support.h"
#include "foundation/Log.h"

namespace pictova::x11 {

ScreenAccessCheck checkScreenAccess() {
  const char* displayName = std::getenv("DISPLAY");
  const char* waylandName = std::getenv("WAYLAND_DISPLAY");
  if (!displayName || !*displayName) {
    if (waylandName && *waylandName)
      return {false, "This is a Wayland session without an X display, and Pictova reads the screen through X11."};
    return {false, "There is no X display to capture (DISPLAY is not set)."};
  }
  auto display = openDisplay();
  if (!display) return {false, std::string("The X display \"") + displayName + "\" cannot be opened."};
  int opcode = 0;
  int event = 0;
  int error = 0;
  if (XQueryExtension(display.get(), "XWAYLAND", &opcode, &event, &error))
    return {false,
            "The X display is Xwayland: it cannot read the pixels of the Wayland desktop, only those of X11 "
            "programs."};
  X11ErrorTrap trap(display.get());
  XImagePtr pixel(XGetImage(display.get(), DefaultRootWindow(display.get()), 0, 0, 1, 1, AllPlanes, ZPixmap));
  if (trap.failed() || !pixel) return {false, "The X server refuses to let Pictova read the screen's pixels."};
  return {true, {}};
}

std::string permissionsText(const ScreenAccessCheck& check) {
  return "Pictova cannot capture the screen.\n\n" + check.missing +
         "\n\nPictova captures the screen through X11. To use it, log in to an X11 session (on the login screen "
         "choose a session such as \"GNOME on Xorg\" or \"Plasma (X11)\"), or start Pictova with DISPLAY set to "
         "an X server you are allowed to read, then start Pictova again.\n\nCapturing through the desktop portal "
         "on Wayland is not available yet.";
}

X11ScreenAccess::~X11ScreenAccess() {
  if (window_) gtk_widget_destroy(window_);
}

bool X11ScreenAccess::hasAccess() {
  lastCheck_ = checkScreenAccess();
  return lastCheck_.granted;
}

void X11ScreenAccess::showPermissionsWindow() {
  if (lastCheck_.granted || lastCheck_.missing.empty()) lastCheck_ = checkScreenAccess();
  const std::string text = permissionsText(lastCheck_);
  PLOG_WARNING("screen capture is not available: {}", lastCheck_.missing);
  if (!gdk_display_get_default()) {
    // No window system to show a window on; the log line above is all we can do.
    return;
  }
  if (!window_) {
    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    g_object_add_weak_pointer(G_OBJECT(window_), reinterpret_cast<gpointer*>(&window_));
    gtk_window_set_title(GTK_WINDOW(window_), "Screen Capture Not Available");
    gtk_window_set_resizable(GTK_WINDOW(window_), FALSE);
    gtk_window_set_position(GTK_WINDOW(window_), GTK_WIN_POS_CENTER);
    gtk_window_set_hide_titlebar_when_maximized(GTK_WINDOW(window_), TRUE);
    auto* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 12);
    gtk_container_set_border_width(GTK_CONTAINER(box), 18);
    auto* label = gtk_label_new(text.c_str());
    gtk_widget_set_name(label, "permissions-text");
    gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
    gtk_label_set_max_width_chars(GTK_LABEL(label), 60);
    gtk_label_set_xalign(GTK_LABEL(label), 0);
    auto* button = gtk_button_new_with_label("Close");
    gtk_widget_set_halign(button, GTK_ALIGN_END);
    g_signal_connect_swapped(button, "clicked", G_CALLBACK(gtk_widget_hide), window_);
    g_signal_connect(window_, "delete-event", G_CALLBACK(gtk_widget_hide_on_delete), nullptr);
    gtk_box_pack_start(GTK_BOX(box), label, TRUE, TRUE, 0);
    gtk_box_pack_start(GTK_BOX(box), button, FALSE, FALSE, 0);
    gtk_container_add(GTK_CONTAINER(window_), box);
  }
  gtk_widget_show_all(window_);
  gtk_window_present(GTK_WINDOW(window_));
}

}  // namespace pictova::x11
