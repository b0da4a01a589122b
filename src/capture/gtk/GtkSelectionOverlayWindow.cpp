/*
 * Shows one GTK window over a whole screen, forwards its mouse and key input to a content object,
 * and lets that object paint over either the live desktop or a still copy. The constructor
 * configures the window for one of three surface kinds; showing it, fading it in and taking the
 * keyboard are separate later steps. GTK reaches the object through static callbacks that carry a
 * raw pointer to it, so teardown has to detach them all. A single closed flag, set once and not
 * cleared, turns late calls, events and timer ticks into no-ops. Everything here uses GTK and so
 * belongs on the GTK main thread.
 */
#include "capture/gtk/GtkSelectionOverlayWindow.h"

#include <gtk-layer-shell/gtk-layer-shell.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "foundation/Log.h"

namespace pictova {
namespace {

constexpr int kGrabRetryMilliseconds = 20;
constexpr int kGrabAttempts = 100;  // two seconds: a global shortcut's key may still be held

// The window-selection cursor: a camera on a white disc, drawn once per scale and display.
GdkCursor* cameraCursor(GdkDisplay* display, int scale) {
  // One-entry cache that keeps its own reference, so callers must not unref the result. A
  // different display or scale replaces the entry; a GdkWindow still showing the old cursor holds
  // its own reference to it.
  static GdkCursor* cached = nullptr;
  static GdkDisplay* cachedDisplay = nullptr;
  static int cachedScale = 0;
  if (cached && cachedDisplay == display && cachedScale == scale) return cached;
  if (cached) g_object_unref(cached);
  // The surface is sized in device pixels, 68 by 68 at scale 2, while the device scale lets the
  // drawing below stay in a 34-unit square. The centre at 17, 17 doubles as the hotspot.
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 34 * scale, 34 * scale);
  cairo_surface_set_device_scale(surface, scale, scale);
  cairo_t* cr = cairo_create(surface);
  constexpr double pi = std::numbers::pi;
  cairo_set_source_rgba(cr, 1, 1, 1, 0.95);
  cairo_arc(cr, 17, 17, 16, 0, 2 * pi);
  cairo_fill(cr);
  cairo_set_source_rgb(cr, 0, 0, 0);
  cairo_arc(cr, 17, 17, 14, 0, 2 * pi);
  cairo_fill(cr);
  // Camera body, viewfinder bump and lens in white, the lens ring in black.
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_rectangle(cr, 9, 12.5, 16, 11);
  cairo_fill(cr);
  cairo_rectangle(cr, 13.5, 10.5, 7, 2.5);
  cairo_fill(cr);
  cairo_set_source_rgb(cr, 0, 0, 0);
  cairo_arc(cr, 17, 18, 4, 0, 2 * pi);
  cairo_fill(cr);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_arc(cr, 17, 18, 2.2, 0, 2 * pi);
  cairo_fill(cr);
  cairo_destroy(cr);
  cached = gdk_cursor_new_from_surface(display, surface, 17, 17);
  cairo_surface_destroy(surface);
  cachedDisplay = display;
  cachedScale = scale;
  return cached;
}

}  // namespace

GtkSelectionOverlayWindow::GtkSelectionOverlayWindow(const CaptureScreen& screen, SelectionOverlayContent& content,
                                                     bool composited, OverlaySurface surface, GdkMonitor* monitor,
                                                     ServerSideStillUploader uploadStill)
    : screen_(screen), content_(content), surface_(surface), monitor_(monitor), uploadStill_(std::move(uploadStill)) {
  // A popup is override-redirect: no decorations, above managed windows. On Wayland the window is
  // a toplevel that the layer shell or the full-screen state puts above the rest.
  window_ = gtk_window_new(surface_ == OverlaySurface::Popup ? GTK_WINDOW_POPUP : GTK_WINDOW_TOPLEVEL);
  // GTK holds its own reference to a toplevel and drops it on destroy. This extra one keeps the
  // pointer valid until the destructor's final unref.
  g_object_ref_sink(window_);
  gtk_window_set_title(GTK_WINDOW(window_), "Pictova selection overlay");
  gtk_widget_set_app_paintable(window_, TRUE);
  // The visual has to be chosen before the window is realized. With an alpha channel, the
  // transparent pixels painted in draw() let the live desktop show through.
  if (composited) {
    if (GdkVisual* visual = gdk_screen_get_rgba_visual(gtk_widget_get_screen(window_)))
      gtk_widget_set_visual(window_, visual);
  }
  const double scale = screen_.scale > 0 ? screen_.scale : 1.0;
  const int width = static_cast<int>(std::lround(screen_.frame.width));
  const int height = static_cast<int>(std::lround(screen_.frame.height));
  switch (surface_) {
    case OverlaySurface::Popup:
      // pixelFrame is in device pixels but GTK positions windows in logical units: a screen
      // starting at pixel 3840 with scale 2 is placed at 1920.
      gtk_window_move(GTK_WINDOW(window_), static_cast<int>(std::lround(screen_.pixelFrame.x / scale)),
                      static_cast<int>(std::lround(screen_.pixelFrame.y / scale)));
      gtk_window_set_default_size(GTK_WINDOW(window_), width, height);
      gtk_widget_set_size_request(window_, width, height);
      break;
    case OverlaySurface::LayerShell:
      // The layer-shell role must be set up before the window is mapped, so this cannot move to
      // orderFront() after the show call.
      gtk_layer_init_for_window(GTK_WINDOW(window_));
      gtk_layer_set_namespace(GTK_WINDOW(window_), "pictova-selection");
      gtk_layer_set_layer(GTK_WINDOW(window_), GTK_LAYER_SHELL_LAYER_OVERLAY);
      if (monitor_) gtk_layer_set_monitor(GTK_WINDOW(window_), monitor_);
      // Anchoring to all four edges stretches the surface over the output, which is why this case
      // sets no size.
      for (GtkLayerShellEdge edge : {GTK_LAYER_SHELL_EDGE_LEFT, GTK_LAYER_SHELL_EDGE_RIGHT, GTK_LAYER_SHELL_EDGE_TOP,
                                     GTK_LAYER_SHELL_EDGE_BOTTOM})
        gtk_layer_set_anchor(GTK_WINDOW(window_), edge, TRUE);
      // Over panels too, which keep their exclusive zones out of other surfaces.
      gtk_layer_set_exclusive_zone(GTK_WINDOW(window_), -1);
      gtk_layer_set_keyboard_mode(GTK_WINDOW(window_), GTK_LAYER_SHELL_KEYBOARD_MODE_EXCLUSIVE);
      break;
    case OverlaySurface::Fullscreen:
      gtk_window_set_decorated(GTK_WINDOW(window_), FALSE);
      gtk_window_set_keep_above(GTK_WINDOW(window_), TRUE);
      gtk_window_set_skip_taskbar_hint(GTK_WINDOW(window_), TRUE);
      gtk_window_set_default_size(GTK_WINDOW(window_), width, height);
      break;
  }
  gtk_widget_add_events(window_, GDK_POINTER_MOTION_MASK | GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK |
                                     GDK_KEY_PRESS_MASK | GDK_ENTER_NOTIFY_MASK | GDK_LEAVE_NOTIFY_MASK);
  g_signal_connect(window_, "draw", G_CALLBACK(onDraw), this);
  for (const char* signal : {"button-press-event", "button-release-event", "motion-notify-event", "key-press-event",
                             "leave-notify-event"})
    g_signal_connect(window_, signal, G_CALLBACK(onEvent), this);

  // The still is wrapped rather than copied, so screen_ must not drop or replace its pixels while
  // frozenSurface_ exists.
  if (screen_.frozenPixels) {
    const ScreenPixels& pixels = *screen_.frozenPixels;
    // cairo only reads from a source surface; the pixels stay alive with screen_.
    frozenSurface_ = cairo_image_surface_create_for_data(const_cast<unsigned char*>(pixels.data()),
                                                         CAIRO_FORMAT_RGB24, pixels.width(), pixels.height(),
                                                         static_cast<int>(pixels.stride()));
    cairo_surface_set_device_scale(frozenSurface_, scale, scale);
  }
}

GtkSelectionOverlayWindow::~GtkSelectionOverlayWindow() {
  // Order matters: close() stops the retry timer and releases the grab while the window still
  // exists, and the handlers are disconnected before the destroy so that no signal it emits
  // reaches this object.
  close();
  if (tickID_) gtk_widget_remove_tick_callback(window_, tickID_);
  g_signal_handlers_disconnect_by_data(window_, this);
  gtk_widget_destroy(window_);
  g_object_unref(window_);
  frozenOnServer_.reset();
  if (frozenSurface_) cairo_surface_destroy(frozenSurface_);
}

void GtkSelectionOverlayWindow::orderFront() {
  if (closed_) return;
  if (surface_ == OverlaySurface::Fullscreen) {
    // GTK wants a monitor index rather than a pointer, hence the search. Full-screen is requested
    // before the window is shown, so it is part of the first mapping.
    if (monitor_) {
      GdkDisplay* display = gdk_monitor_get_display(monitor_);
      for (int i = 0; i < gdk_display_get_n_monitors(display); ++i)
        if (gdk_display_get_monitor(display, i) == monitor_)
          gtk_window_fullscreen_on_monitor(GTK_WINDOW(window_), gtk_widget_get_screen(window_), i);
    } else {
      gtk_window_fullscreen(GTK_WINDOW(window_));
    }
  }
  gtk_widget_show_all(window_);
  if (GdkWindow* gdkWindow = gtk_widget_get_window(window_)) {
    gdk_window_raise(gdkWindow);
    // A cursor chosen before the window was realized could only be stored; the GdkWindow exists
    // from here on, so it is applied now.
    applyCursor();
  }
  gdk_display_flush(gtk_widget_get_display(window_));
}

void GtkSelectionOverlayWindow::fadeIn(double seconds) {
  if (closed_) return;
  fade_.start(seconds);
  // At most one tick callback runs: a second call restarts the fade on the existing one. Without a
  // duration none is added, and the redraw queued below is enough.
  if (!tickID_ && seconds > 0) tickID_ = gtk_widget_add_tick_callback(window_, onTick, this, nullptr);
  gtk_widget_queue_draw(window_);
}

int GtkSelectionOverlayWindow::onTick(GtkWidget*, GdkFrameClock* clock, void* data) {
  auto* self = static_cast<GtkSelectionOverlayWindow*>(data);
  // The frame clock counts microseconds, so 2500000 becomes 2.5 seconds. The returned value is not
  // needed because draw() asks fade_ itself.
  self->fade_.alphaAt(static_cast<double>(gdk_frame_clock_get_frame_time(clock)) / 1e6);
  gtk_widget_queue_draw(self->window_);
  if (self->fade_.finished()) {
    // Returning G_SOURCE_REMOVE ends the callback, so the id is cleared first; otherwise the
    // destructor would remove an id that no longer exists.
    self->tickID_ = 0;
    return G_SOURCE_REMOVE;
  }
  return G_SOURCE_CONTINUE;
}

void GtkSelectionOverlayWindow::makeKey() {
  if (closed_ || grabbed_) return;
  if (tryGrab()) return;
  // The try just made counts as the first. The timer adds up to 99 more, 20 ms apart, reaching the
  // limit of 100 after about 1.98 seconds. Calling again during that time resets the count but
  // keeps the one timer.
  grabAttempts_ = 1;
  if (!grabRetrySource_) grabRetrySource_ = g_timeout_add(kGrabRetryMilliseconds, retryGrab, this);
}

int GtkSelectionOverlayWindow::retryGrab(void* data) {
  auto* self = static_cast<GtkSelectionOverlayWindow*>(data);
  if (self->closed_ || self->tryGrab()) {
    self->grabRetrySource_ = 0;
    return G_SOURCE_REMOVE;
  }
  if (++self->grabAttempts_ >= kGrabAttempts) {
    PLOG_WARNING("unable to take the keyboard for the selection overlay; Escape and Space will not reach it");
    self->grabRetrySource_ = 0;
    return G_SOURCE_REMOVE;
  }
  return G_SOURCE_CONTINUE;
}

bool GtkSelectionOverlayWindow::tryGrab() {
  GdkWindow* gdkWindow = gtk_widget_get_window(window_);
  // Before the window is realized there is nothing to grab for; false makes the caller try again
  // later.
  if (!gdkWindow) return false;
  if (surface_ != OverlaySurface::Popup) {
    // A Wayland client cannot grab the keyboard: the layer shell's exclusive keyboard, or the
    // focus of the full-screen window, brings the keys.
    gtk_window_present(GTK_WINDOW(window_));
    gtk_widget_grab_focus(window_);
    // Here the flag only means that focus was requested and no retry is needed. No seat grab
    // exists, so close() ungrabs for popups alone.
    grabbed_ = true;
    return true;
  }
  GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(window_));
  const GdkGrabStatus status =
      gdk_seat_grab(seat, gdkWindow, GDK_SEAT_CAPABILITY_KEYBOARD, FALSE, nullptr, nullptr, nullptr, nullptr);
  grabbed_ = status == GDK_GRAB_SUCCESS;
  if (grabbed_) gtk_widget_grab_focus(window_);
  return grabbed_;
}

void GtkSelectionOverlayWindow::setCursor(OverlayCursor cursor) {
  cursor_ = cursor;
  applyCursor();
}

void GtkSelectionOverlayWindow::applyCursor() {
  GdkWindow* gdkWindow = gtk_widget_get_window(window_);
  if (!gdkWindow) return;
  GdkDisplay* display = gtk_widget_get_display(window_);
  switch (cursor_) {
    case OverlayCursor::Arrow:
      gdk_window_set_cursor(gdkWindow, nullptr);
      break;
    case OverlayCursor::Crosshair: {
      GdkCursor* cursor = gdk_cursor_new_from_name(display, "crosshair");
      gdk_window_set_cursor(gdkWindow, cursor);
      // The GdkWindow takes its own reference, so ours is released. The camera cursor below
      // belongs to the cache and is not.
      if (cursor) g_object_unref(cursor);
      break;
    }
    case OverlayCursor::Camera:
      gdk_window_set_cursor(gdkWindow, cameraCursor(display, gdk_window_get_scale_factor(gdkWindow)));
      break;
  }
}

void GtkSelectionOverlayWindow::setNeedsDisplay() {
  if (!closed_) gtk_widget_queue_draw(window_);
}

void GtkSelectionOverlayWindow::close() {
  if (closed_) return;
  // Set before anything else, so that events or draws caused by the steps below no longer reach
  // the content.
  closed_ = true;
  if (grabRetrySource_) {
    g_source_remove(grabRetrySource_);
    grabRetrySource_ = 0;
  }
  GdkDisplay* display = gtk_widget_get_display(window_);
  if (grabbed_) {
    if (surface_ == OverlaySurface::Popup) gdk_seat_ungrab(gdk_display_get_default_seat(display));
    grabbed_ = false;
  }
  if (GdkWindow* gdkWindow = gtk_widget_get_window(window_)) gdk_window_set_cursor(gdkWindow, nullptr);
  // Hidden, not destroyed: close() may run inside this window's own event handler, and the
  // destructor does the rest, including removal of a running fade tick.
  gtk_widget_hide(window_);
  gdk_display_flush(display);
}

int GtkSelectionOverlayWindow::onDraw(GtkWidget*, void* cr, void* self) {
  static_cast<GtkSelectionOverlayWindow*>(self)->draw(cr);
  return TRUE;
}

cairo_surface_t* GtkSelectionOverlayWindow::frozenSource(void* context) {
  // The upload needs a real drawing target, so it waits for the first draw. It is tried once; if
  // it yields nothing, every later draw uses the client-side surface.
  if (!frozenUploadTried_) {
    frozenUploadTried_ = true;
    if (uploadStill_)
      frozenOnServer_ = uploadStill_(*screen_.frozenPixels, cairo_get_target(static_cast<cairo_t*>(context)));
    if (frozenOnServer_) {
      const double scale = screen_.scale > 0 ? screen_.scale : 1.0;
      // Both surfaces need the same device scale, because draw() positions whichever one it gets
      // in points.
      cairo_surface_set_device_scale(frozenOnServer_->surface(), scale, scale);
    }
  }
  return frozenOnServer_ ? frozenOnServer_->surface() : frozenSurface_;
}

void GtkSelectionOverlayWindow::draw(void* context) {
  auto* cr = static_cast<cairo_t*>(context);
  cairo_save(cr);
  // SOURCE replaces what is there, alpha included; with the default OVER operator, painting
  // transparent black would change nothing.
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  if (frozenSurface_) {
    const ScreenPixels& pixels = *screen_.frozenPixels;
    const double scale = screen_.scale > 0 ? screen_.scale : 1.0;
    // The still may start elsewhere than the screen does: pixels from x 2020 on a screen at 1920
    // with scale 2 are drawn at 50 points.
    cairo_set_source_surface(cr, frozenSource(cr), (pixels.area().x - screen_.pixelFrame.x) / scale,
                             (pixels.area().y - screen_.pixelFrame.y) / scale);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
  } else {
    cairo_set_source_rgba(cr, 0, 0, 0, 0);
  }
  cairo_paint(cr);
  cairo_restore(cr);
  if (closed_) return;
  if (fade_.finished()) {
    content_.draw(cr);
    return;
  }
  // The content is drawn into a group and blended once, so overlapping shapes fade as one picture.
  // A 0.4 dimming at half fade shows as 0.2. The background above stays outside the fade, so a
  // still is fully opaque from the first frame.
  cairo_push_group(cr);
  content_.draw(cr);
  cairo_pop_group_to_source(cr);
  cairo_paint_with_alpha(cr, fade_.alpha());
}

int GtkSelectionOverlayWindow::onEvent(GtkWidget*, GdkEvent* event, void* self) {
  return static_cast<GtkSelectionOverlayWindow*>(self)->handleEvent(event) ? TRUE : FALSE;
}

bool GtkSelectionOverlayWindow::handleEvent(GdkEvent* event) {
  if (closed_) return true;
  // The content may close this window while it handles the event; nothing here touches the
  // window after forwarding.
  switch (event->type) {
    case GDK_BUTTON_PRESS:
      // Only the primary button reaches the content; other buttons are swallowed. Coordinates are
      // already in points from the window's top-left corner, which matches the screen's local
      // coordinates.
      if (event->button.button == 1) content_.mouseDown({event->button.x, event->button.y});
      return true;
    case GDK_BUTTON_RELEASE:
      if (event->button.button == 1) content_.mouseUp({event->button.x, event->button.y});
      return true;
    case GDK_MOTION_NOTIFY:
      if (event->motion.state & GDK_BUTTON1_MASK)
        content_.mouseDragged({event->motion.x, event->motion.y});
      else
        content_.mouseMoved({event->motion.x, event->motion.y});
      return true;
    case GDK_LEAVE_NOTIFY:
      // Crossings caused by a grab starting or ending are skipped, since the pointer has not
      // really left the window then.
      if (event->crossing.mode == GDK_CROSSING_NORMAL) content_.mouseExited();
      return true;
    case GDK_KEY_PRESS:
      switch (event->key.keyval) {
        case GDK_KEY_space:
          content_.keyDown(OverlayKey::Space);
          break;
        case GDK_KEY_Escape:
          content_.keyDown(OverlayKey::Escape);
          break;
        default:
          content_.keyDown(OverlayKey::Other);
          break;
      }
      return true;
    default:
      return false;
  }
}

}  // namespace pictova
