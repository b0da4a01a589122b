#include "app/GtkApplicationWindows.h"

#include <gtk/gtk.h>

#include "foundation/Log.h"

namespace pictova {

struct GtkApplicationWindows::HiddenWindow {
  explicit HiddenWindow(GtkWindow* window) { g_weak_ref_init(&ref, window); }
  ~HiddenWindow() { g_weak_ref_clear(&ref); }
  HiddenWindow(const HiddenWindow&) = delete;
  HiddenWindow& operator=(const HiddenWindow&) = delete;
  GWeakRef ref;
};

GtkApplicationWindows::GtkApplicationWindows() = default;
GtkApplicationWindows::~GtkApplicationWindows() = default;

int GtkApplicationWindows::hideVisibleWindows() {
  // A modal popover (a hint bubble, an open menu) holds the pointer for the program; a hidden
  // window would keep that grab, and the capture overlay would get no clicks at all.
  for (int i = 0; i < 8; ++i) {
    GtkWidget* grab = gtk_grab_get_current();
    if (!grab || !GTK_IS_POPOVER(grab)) break;
    gtk_widget_hide(grab);
  }
  GList* toplevels = gtk_window_list_toplevels();
  int count = 0;
  for (GList* item = toplevels; item; item = item->next) {
    GtkWindow* window = GTK_WINDOW(item->data);
    GtkWidget* widget = GTK_WIDGET(window);
    if (gtk_window_get_window_type(window) != GTK_WINDOW_TOPLEVEL) continue;
    if (!gtk_widget_get_visible(widget) || gtk_widget_get_opacity(widget) <= 0) continue;
    hidden_.push_back(std::make_unique<HiddenWindow>(window));
    gtk_widget_hide(widget);
    ++count;
  }
  g_list_free(toplevels);
  // The screen is copied right after this, over another connection: the X server must have
  // taken the windows away by then.
  if (count > 0) gdk_display_sync(gdk_display_get_default());
  if (count > 0) PLOG_DEBUG("{} window(s) hidden for the capture", count);
  return count;
}

void GtkApplicationWindows::restoreHiddenWindows() {
  for (const auto& hidden : hidden_) {
    if (auto* window = static_cast<GtkWindow*>(g_weak_ref_get(&hidden->ref))) {
      gtk_window_present(window);
      g_object_unref(window);
    }
  }
  hidden_.clear();
}

}  // namespace pictova
