#include "ui/OffscreenHost.h"

#include <gtk/gtk.h>

#include "ui/WaylandSurfaces.h"

namespace pictova {

bool OffscreenHost::neededFor(GtkWidget* widget) { return onWayland(widget); }

OffscreenHost::~OffscreenHost() {
  if (!offscreen_) return;
  gtk_widget_destroy(offscreen_);
  g_object_unref(offscreen_);
}

void OffscreenHost::adopt(GtkWindow* window) {
  if (child_ || !window) return;
  GtkWidget* child = gtk_bin_get_child(GTK_BIN(window));
  if (!child) return;
  if (!offscreen_) {
    offscreen_ = gtk_offscreen_window_new();
    g_object_ref_sink(offscreen_);
  }
  int width = 0;
  int height = 0;
  gtk_window_get_size(window, &width, &height);
  gtk_widget_set_size_request(offscreen_, width, height);
  // Shown (so realised) before the child comes: the popovers inside it move to this window, and
  // only a realised window makes their surfaces as they arrive.
  gtk_widget_show(offscreen_);
  g_object_ref(child);
  gtk_container_remove(GTK_CONTAINER(window), child);
  gtk_container_add(GTK_CONTAINER(offscreen_), child);
  g_object_unref(child);
  child_ = child;
  owner_ = window;
}

void OffscreenHost::resize(int width, int height) {
  if (child_) gtk_widget_set_size_request(offscreen_, width, height);
}

void OffscreenHost::giveBack() {
  if (!child_) return;
  g_object_ref(child_);
  gtk_container_remove(GTK_CONTAINER(offscreen_), child_);
  gtk_container_add(GTK_CONTAINER(owner_), child_);
  g_object_unref(child_);
  gtk_widget_hide(offscreen_);
  child_ = nullptr;
  owner_ = nullptr;
}

}  // namespace pictova
