/*
 * Builds a single GTK window on demand, then only hides and re-shows it. A null window_ means
 * there is nothing to show, hide or destroy, so each method tests it first.
 */
#include "ui/PermissionsWindow.h"

#include <gtk/gtk.h>

#include "foundation/Log.h"

namespace pictova {

PermissionsWindow::~PermissionsWindow() {
  if (!window_) return;
  // The registered address lies inside this object, so it is withdrawn before the object's storage
  // goes.
  g_object_remove_weak_pointer(G_OBJECT(window_), reinterpret_cast<gpointer*>(&window_));
  gtk_widget_destroy(window_);
}

void PermissionsWindow::build() {
  window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  // If GTK destroys the window, window_ becomes null and the next request builds again, which also
  // replaces the stale label_.
  g_object_add_weak_pointer(G_OBJECT(window_), reinterpret_cast<gpointer*>(&window_));
  gtk_window_set_title(GTK_WINDOW(window_), kTitle);
  gtk_window_set_resizable(GTK_WINDOW(window_), FALSE);
  gtk_window_set_position(GTK_WINDOW(window_), GTK_WIN_POS_CENTER);
  auto* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 12);
  gtk_container_set_border_width(GTK_CONTAINER(box), 18);
  label_ = gtk_label_new(nullptr);
  gtk_widget_set_name(label_, "permissions-text");
  gtk_label_set_line_wrap(GTK_LABEL(label_), TRUE);
  gtk_label_set_max_width_chars(GTK_LABEL(label_), 60);
  gtk_label_set_xalign(GTK_LABEL(label_), 0);
  auto* button = gtk_button_new_with_label("Close");
  gtk_widget_set_halign(button, GTK_ALIGN_END);
  // Swapped, so the handler receives window_ rather than the button.
  g_signal_connect_swapped(button, "clicked", G_CALLBACK(gtk_widget_hide), window_);
  // Returns TRUE, which stops GTK's default destruction of the window on a close request.
  g_signal_connect(window_, "delete-event", G_CALLBACK(gtk_widget_hide_on_delete), nullptr);
  gtk_box_pack_start(GTK_BOX(box), label_, TRUE, TRUE, 0);
  gtk_box_pack_start(GTK_BOX(box), button, FALSE, FALSE, 0);
  gtk_container_add(GTK_CONTAINER(window_), box);
}

void PermissionsWindow::showPermissions(const std::string& explanation) {
  // Checked before build(), since GTK cannot create a window without a display.
  if (!gdk_display_get_default()) {
    PLOG_WARNING("no display to show the permissions window on");
    return;
  }
  if (!window_) build();
  gtk_label_set_text(GTK_LABEL(label_), explanation.c_str());
  gtk_widget_show_all(window_);
  gtk_window_present(GTK_WINDOW(window_));
}

void PermissionsWindow::hide() {
  if (window_) gtk_widget_hide(window_);
}

bool PermissionsWindow::visible() const { return window_ && gtk_widget_get_visible(window_); }

}  // namespace pictova
