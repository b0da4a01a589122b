#include "ui/BezelWindow.h"

#include <gtk/gtk.h>

#include "ui/WaylandSurfaces.h"

#include <cmath>
#include <utility>

namespace pictova {
namespace {

struct RegionDestroy {
  void operator()(cairo_region_t* region) const { cairo_region_destroy(region); }
};
using RegionPtr = std::unique_ptr<cairo_region_t, RegionDestroy>;

// The rounded square as a window shape, for a screen without a compositor.
RegionPtr roundedShape(int width, int height, double radius) {
  // One bit per pixel is enough, since a window shape has no partly covered pixels; antialiasing
  // is off for the same reason.
  cairo_surface_t* mask = cairo_image_surface_create(CAIRO_FORMAT_A1, width, height);
  cairo_t* cr = cairo_create(mask);
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  BezelContentView::roundedRectanglePath(cr, {0, 0, static_cast<double>(width), static_cast<double>(height)}, radius);
  cairo_fill(cr);
  cairo_destroy(cr);
  // The region is computed from the finished mask and does not refer to it, so the surface can be
  // released right after.
  RegionPtr region(gdk_cairo_region_create_from_surface(mask));
  cairo_surface_destroy(mask);
  return region;
}

}  // namespace

BezelWindow::BezelWindow(BezelParameters parameters, const BezelRect& frame, MainQueue& queue)
    : parameters_(std::move(parameters)), frame_(frame), queue_(queue), content_(parameters_) {
  // A popup is override-redirect: the window manager neither decorates it nor gives it the focus.
  // A Wayland client cannot place a popup of its own: there the bezel is a surface of the
  // compositor's overlay layer.
  const bool wayland = onWayland();
  window_ = gtk_window_new(wayland ? GTK_WINDOW_TOPLEVEL : GTK_WINDOW_POPUP);
  g_object_ref_sink(window_);
  gtk_window_set_title(GTK_WINDOW(window_), "Pictova notification");
  gtk_window_set_type_hint(GTK_WINDOW(window_), GDK_WINDOW_TYPE_HINT_NOTIFICATION);
  gtk_window_set_accept_focus(GTK_WINDOW(window_), FALSE);
  gtk_window_set_focus_on_map(GTK_WINDOW(window_), FALSE);
  gtk_window_set_resizable(GTK_WINDOW(window_), FALSE);
  gtk_widget_set_app_paintable(window_, TRUE);
  GdkScreen* screen = gtk_widget_get_screen(window_);
  if (wayland || gdk_screen_is_composited(screen)) {
    if (GdkVisual* visual = gdk_screen_get_rgba_visual(screen)) {
      gtk_widget_set_visual(window_, visual);
      composited_ = true;
    }
  }
  const int width = static_cast<int>(std::lround(frame_.width));
  const int height = static_cast<int>(std::lround(frame_.height));
  gtk_widget_set_size_request(window_, width, height);
  const int x = static_cast<int>(std::lround(frame_.x));
  const int y = static_cast<int>(std::lround(frame_.y));
  if (wayland) {
    // Without a layer shell the bezel is not shown at all, rather than as a window of its own.
    showable_ = placeAsOverlayNotification(GTK_WINDOW(window_), x, y);
  } else {
    gtk_window_move(GTK_WINDOW(window_), x, y);
  }
  if (!composited_) gtk_widget_shape_combine_region(window_, roundedShape(width, height, parameters_.cornerRadius).get());
  // The pointer passes through to whatever is below.
  RegionPtr noInput(cairo_region_create());
  gtk_widget_input_shape_combine_region(window_, noInput.get());
  g_signal_connect(window_, "draw", G_CALLBACK(onDraw), this);
}

// The tick callback and the draw handler both carry a raw pointer to this object, so they are
// detached before the widget is destroyed.
BezelWindow::~BezelWindow() {
  guard_.invalidate();
  if (tickID_) gtk_widget_remove_tick_callback(window_, tickID_);
  g_signal_handlers_disconnect_by_data(window_, this);
  gtk_widget_destroy(window_);
  g_object_unref(window_);
}

void BezelWindow::show() {
  fade_.start(0, 0, 0);
  if (showable_) gtk_widget_show(window_);
  if (GdkWindow* gdkWindow = gtk_widget_get_window(window_)) gdk_window_raise(gdkWindow);
  startFade(1.0, parameters_.fadeInAnimationDuration);
  if (const auto seconds = parameters_.timeToLive.seconds()) {
    timeToLive_ = queue_.postAfter(*seconds, guard_.wrap([this] {
      if (bezelDelegate_) bezelDelegate_->timeToLiveEnded();
    }));
  }
}

void BezelWindow::fadeOut(double seconds, std::function<void()> done) {
  // Stored before the fade starts, because a fade that is finished at once calls fadeFinished()
  // from within startFade().
  fadeOutDone_ = std::move(done);
  startFade(0.0, seconds);
}

void BezelWindow::startFade(double to, double seconds) {
  // Starting from the current value lets a fade-out interrupt a fade-in without a jump: caught at
  // 0.4, it goes from 0.4 to 0.
  fade_.start(fade_.value(), to, seconds);
  // Without a mapped window there are no frames to animate on.
  if (!gtk_widget_get_mapped(window_)) fade_.start(to, to, 0);
  gtk_widget_queue_draw(window_);
  if (fade_.finished()) {
    fadeFinished();
  } else if (!tickID_) {
    // One tick callback serves successive fades: if one is still registered, it simply carries on
    // with the new range.
    tickID_ = gtk_widget_add_tick_callback(window_, onTick, this, nullptr);
  }
}

int BezelWindow::onTick(GtkWidget*, GdkFrameClock* clock, void* data) {
  auto* self = static_cast<BezelWindow*>(data);
  // The frame clock counts in microseconds and the fade in seconds, so 2,500,000 becomes 2.5.
  self->fade_.valueAt(static_cast<double>(gdk_frame_clock_get_frame_time(clock)) / 1e6);
  gtk_widget_queue_draw(self->window_);
  if (!self->fade_.finished()) return G_SOURCE_CONTINUE;
  // Cleared first because returning G_SOURCE_REMOVE drops the callback; the destructor must not
  // remove it a second time, and a new fade must be able to register another.
  self->tickID_ = 0;
  self->fadeFinished();
  return G_SOURCE_REMOVE;
}

void BezelWindow::fadeFinished() {
  // Also reached at the end of a fade-in, where no completion waits or the opacity is above zero;
  // the window then stays up.
  if (!fadeOutDone_ || fade_.value() > 0) return;
  gtk_widget_hide(window_);
  // Whoever is told may destroy this window, which must not happen inside its own callbacks.
  queue_.post(guard_.wrap([this] {
    // Taking the function out before calling it makes it run once, even if this was posted twice,
    // and lets it destroy the window that held it.
    if (auto done = std::exchange(fadeOutDone_, nullptr)) done();
  }));
}

int BezelWindow::onDraw(GtkWidget* widget, void* cr, void* data) {
  auto* self = static_cast<BezelWindow*>(data);
  auto* context = static_cast<cairo_t*>(cr);
  const BezelRect bounds{0, 0, static_cast<double>(gtk_widget_get_allocated_width(widget)),
                         static_cast<double>(gtk_widget_get_allocated_height(widget))};
  // The SOURCE operator replaces the pixels with transparent ones; the default operator would
  // blend transparent black over them and change nothing.
  cairo_save(context);
  cairo_set_operator(context, CAIRO_OPERATOR_SOURCE);
  cairo_set_source_rgba(context, 0, 0, 0, 0);
  cairo_paint(context);
  cairo_restore(context);
  // Without compositing the fade value isn't applied: the bezel is drawn at full strength until it
  // is hidden.
  if (!self->composited_) {
    self->content_.draw(context, gtk_widget_get_pango_context(widget), bounds, false);
    return TRUE;
  }
  // Drawing into a group first fades the bezel as one picture. Applying the opacity to each part
  // would let the background show through the message.
  cairo_push_group(context);
  self->content_.draw(context, gtk_widget_get_pango_context(widget), bounds, true);
  cairo_pop_group_to_source(context);
  cairo_paint_with_alpha(context, self->fade_.value());
  return TRUE;
}

}  // namespace pictova
