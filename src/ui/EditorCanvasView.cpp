#include "ui/EditorCanvasView.h"

#include <cairo.h>
#include <gtk/gtk.h>

namespace pictova {

EditorCanvasView::EditorCanvasView(CustomWKWebView& webView) : webView_(webView) {
  scrolled_.reset(GTK_WIDGET(g_object_ref_sink(gtk_scrolled_window_new(nullptr, nullptr))));
  gtk_widget_set_hexpand(scrolled_.get(), TRUE);
  gtk_widget_set_vexpand(scrolled_.get(), TRUE);

  background_ = gtk_event_box_new();
  // The area around a page smaller than it is painted, never left with what was drawn there
  // before (the event box's own window is not cleared by anyone else).
  GtkCssProvider* css = gtk_css_provider_new();
  gtk_css_provider_load_from_data(css, "eventbox.pv-canvas { background-color: shade(@theme_bg_color, 0.92); }", -1,
                                  nullptr);
  gtk_style_context_add_provider(gtk_widget_get_style_context(background_), GTK_STYLE_PROVIDER(css),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_unref(css);
  gtk_style_context_add_class(gtk_widget_get_style_context(background_), "pv-canvas");
  gtk_widget_add_events(background_, GDK_BUTTON_PRESS_MASK);
  overlay_ = gtk_overlay_new();
  // Centred at any zoom: a page smaller than the area sits in its middle.
  gtk_widget_set_halign(overlay_, GTK_ALIGN_CENTER);
  gtk_widget_set_valign(overlay_, GTK_ALIGN_CENTER);
  // The page is exactly as large as its size request (the canvas at the zoom shown): a fixed
  // container gives it that and no more. (The web view's natural size follows the document at
  // the zoom of its last layout, and a snapshot lays it out at 100% for a moment; given that
  // size, the part below the document kept what was drawn there at 100%.)
  fixed_ = gtk_fixed_new();
  gtk_fixed_put(GTK_FIXED(fixed_), webView_.widget(), 0, 0);
  gtk_container_add(GTK_CONTAINER(overlay_), fixed_);

  coverArea_ = gtk_drawing_area_new();
  gtk_widget_set_no_show_all(coverArea_, TRUE);
  // The cover only hides; the page under it keeps every event.
  gtk_overlay_add_overlay(GTK_OVERLAY(overlay_), coverArea_);
  gtk_overlay_set_overlay_pass_through(GTK_OVERLAY(overlay_), coverArea_, TRUE);
  g_signal_connect(coverArea_, "draw", G_CALLBACK(+[](GtkWidget* widget, cairo_t* cr, gpointer data) -> gboolean {
                     auto* self = static_cast<EditorCanvasView*>(data);
                     if (!self->still_) return FALSE;
                     const double width = cairo_image_surface_get_width(self->still_);
                     const double height = cairo_image_surface_get_height(self->still_);
                     const double sx = width > 0 ? gtk_widget_get_allocated_width(widget) / width : 1;
                     const double sy = height > 0 ? gtk_widget_get_allocated_height(widget) / height : 1;
                     cairo_scale(cr, sx, sy);
                     cairo_set_source_surface(cr, self->still_, 0, 0);
                     cairo_paint(cr);
                     return TRUE;
                   }),
                   this);

  gtk_container_add(GTK_CONTAINER(background_), overlay_);
  gtk_container_add(GTK_CONTAINER(scrolled_.get()), background_);

  g_signal_connect(background_, "button-press-event",
                   G_CALLBACK(+[](GtkWidget* widget, GdkEventButton* event, gpointer data) -> gboolean {
                     auto* self = static_cast<EditorCanvasView*>(data);
                     // Only presses on the area itself: the page handles its own.
                     if (event->type != GDK_2BUTTON_PRESS || event->button != GDK_BUTTON_PRIMARY ||
                         event->window != gtk_widget_get_window(widget)) {
                       return FALSE;
                     }
                     if (self->doubleClick_) self->doubleClick_();
                     return TRUE;
                   }),
                   this);
  g_signal_connect(scrolled_.get(), "size-allocate",
                   G_CALLBACK(+[](GtkWidget*, GdkRectangle* allocation, gpointer data) {
                     auto* self = static_cast<EditorCanvasView*>(data);
                     if (allocation->width == self->lastVisibleWidth_ && allocation->height == self->lastVisibleHeight_) {
                       return;
                     }
                     self->lastVisibleWidth_ = allocation->width;
                     self->lastVisibleHeight_ = allocation->height;
                     if (self->visibleAreaChanged_) self->visibleAreaChanged_();
                   }),
                   this);
  gtk_widget_show_all(scrolled_.get());
}

EditorCanvasView::~EditorCanvasView() {
  g_signal_handlers_disconnect_by_data(scrolled_.get(), this);
  g_signal_handlers_disconnect_by_data(background_, this);
  g_signal_handlers_disconnect_by_data(coverArea_, this);
  // The web view belongs to its owner and outlives this area.
  gtk_container_remove(GTK_CONTAINER(fixed_), webView_.widget());
  if (GtkWidget* parent = gtk_widget_get_parent(scrolled_.get())) gtk_container_remove(GTK_CONTAINER(parent), scrolled_.get());
  gtk_widget_destroy(scrolled_.get());
  if (still_) cairo_surface_destroy(still_);
}

double EditorCanvasView::visibleWidth() const { return gtk_widget_get_allocated_width(scrolled_.get()); }
double EditorCanvasView::visibleHeight() const { return gtk_widget_get_allocated_height(scrolled_.get()); }

void EditorCanvasView::cover(cairo_surface_t* still) {
  if (still_) cairo_surface_destroy(still_);
  still_ = cairo_surface_reference(still);
  gtk_widget_show(coverArea_);
  gtk_widget_queue_draw(coverArea_);
}

void EditorCanvasView::uncover() {
  gtk_widget_hide(coverArea_);
  if (still_) {
    cairo_surface_destroy(still_);
    still_ = nullptr;
  }
}

bool EditorCanvasView::covering() const { return gtk_widget_get_visible(coverArea_); }

}  // namespace pictova
