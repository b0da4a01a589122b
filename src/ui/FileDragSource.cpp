/*
 * Runs one drag of a file URI out of a toplevel window. start connects three handlers to the
 * window and then begins the GTK drag; the URI is handed over when a target asks for it, and a
 * failure is only noted until "drag-end" calls finish, which reports the result. source_ marks the
 * drag as running and names the window whose handlers must be removed.
 */
#include "ui/FileDragSource.h"

#include <gtk/gtk.h>

#include <algorithm>

#include "ui/GObjectPtr.h"

namespace pictova {

FileDragSource::~FileDragSource() {
  // The window may live on, and its handlers hold a plain pointer to this object. ended is not
  // called in this case.
  if (source_) g_signal_handlers_disconnect_by_data(source_, this);
}

bool FileDragSource::start(GtkWidget* window, std::string fileURI, const EditorImage& preview,
                           std::function<void(bool copied)> ended) {
  if (source_ || !window || !gtk_widget_is_toplevel(window)) return false;
  // This is a copy owned here, freed once the drag has begun or been refused.
  GdkEvent* event = gtk_get_current_event();
  if (!event) return false;
  source_ = window;
  uri_ = std::move(fileURI);
  failed_ = false;
  ended_ = std::move(ended);
  // Connected before the drag begins, so that no signal of it is missed.
  g_signal_connect(window, "drag-data-get",
                   G_CALLBACK(+[](GtkWidget*, GdkDragContext*, GtkSelectionData* data, guint, guint, gpointer self) {
                     auto* drag = static_cast<FileDragSource*>(self);
                     // GTK expects a list closed by a null pointer.
                     gchar* uris[2];
                     uris[0] = drag->uri_.data();
                     uris[1] = nullptr;
                     gtk_selection_data_set_uris(data, uris);
                   }),
                   this);
  g_signal_connect(window, "drag-failed",
                   G_CALLBACK(+[](GtkWidget*, GdkDragContext*, GtkDragResult, gpointer self) -> gboolean {
                     static_cast<FileDragSource*>(self)->failed_ = true;
                     // FALSE leaves GTK its usual display of a failed drag.
                     return FALSE;
                   }),
                   this);
  g_signal_connect(window, "drag-end", G_CALLBACK(+[](GtkWidget*, GdkDragContext* context, gpointer self) {
                     auto* drag = static_cast<FileDragSource*>(self);
                     drag->finish(!drag->failed_ && gdk_drag_context_get_selected_action(context) == GDK_ACTION_COPY);
                   }),
                   this);
  GtkTargetList* targets = gtk_target_list_new(nullptr, 0);
  gtk_target_list_add_uri_targets(targets, 0);
  GdkDragContext* context = gtk_drag_begin_with_coordinates(window, targets, GDK_ACTION_COPY, 1, event, -1, -1);
  gtk_target_list_unref(targets);
  gdk_event_free(event);
  if (!context) {
    g_signal_handlers_disconnect_by_data(window, this);
    source_ = nullptr;
    // Dropped uncalled: the caller learns of the refusal from the return value.
    ended_ = nullptr;
    return false;
  }
  if (preview) {
    // This pixbuf only borrows the preview's pixels; the scaled one has its own, so the icon does
    // not depend on the preview afterwards. A preview of 801 by 1 gives an icon of 400 by 1, as
    // max keeps a side from becoming 0.
    GObjectPtr<GdkPixbuf> pixbuf(gdk_pixbuf_new_from_data(preview->data(), GDK_COLORSPACE_RGB, TRUE, 8,
                                                          preview->width(), preview->height(),
                                                          static_cast<int>(preview->stride()), nullptr, nullptr));
    if (pixbuf) {
      GObjectPtr<GdkPixbuf> half(gdk_pixbuf_scale_simple(pixbuf.get(), std::max(1, preview->width() / 2),
                                                         std::max(1, preview->height() / 2), GDK_INTERP_BILINEAR));
      if (half) gtk_drag_set_icon_pixbuf(context, half.get(), 0, 0);
    }
  }
  return true;
}

void FileDragSource::finish(bool copied) {
  if (!source_) return;
  // All state is cleared before the callback runs, so it may start the next drag or destroy this
  // object.
  g_signal_handlers_disconnect_by_data(source_, this);
  source_ = nullptr;
  auto ended = std::move(ended_);
  ended_ = nullptr;
  if (ended) ended(copied);
}

}  // namespace pictova
