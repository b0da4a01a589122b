#include "capture/x11/GtkSelectionOverlayFactory.h"

#include <gtk/gtk.h>

#include <chrono>

#include "capture/x11/GtkSelectionOverlayWindow.h"
#include "capture/x11/X11ScreenGrabber.h"
#include "foundation/Log.h"

namespace pictova::x11 {

bool GtkSelectionOverlayFactory::composited() {
  GdkScreen* screen = gdk_screen_get_default();
  return screen && gdk_screen_is_composited(screen);
}

std::vector<CaptureScreen> GtkSelectionOverlayFactory::snapshotScreens() {
  std::vector<CaptureScreen> screens;
  GdkDisplay* display = gdk_display_get_default();
  if (!display) return screens;
  const int count = gdk_display_get_n_monitors(display);
  if (count <= 0) return screens;
  GdkMonitor* primary = gdk_display_get_primary_monitor(display);
  if (!primary) primary = gdk_display_get_monitor(display, 0);
  GdkRectangle primaryGeometry;
  gdk_monitor_get_geometry(primary, &primaryGeometry);
  primaryOrigin_ = {static_cast<double>(primaryGeometry.x), static_cast<double>(primaryGeometry.y)};

  std::shared_ptr<const ScreenPixels> frozen;
  if (!composited()) {
    // Without a compositor the overlay cannot be see-through: it shows this copy instead, and a
    // region is cut from it later.
    const auto started = std::chrono::steady_clock::now();
    if (!grabDisplay_) grabDisplay_ = openDisplay();
    if (grabDisplay_) {
      X11ScreenGrabber grabber(grabDisplay_.get());
      std::string error;
      if (auto pixels = grabber.grabRoot(grabber.rootBounds(), &error))
        frozen = std::make_shared<const ScreenPixels>(std::move(*pixels));
      else
        PLOG_ERROR("unable to copy the screen for the overlay: {}", error);
    }
    PLOG_DEBUG("screen copy for the overlay elapsed: {:.3f}s",
               std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
  }

  for (int i = 0; i < count; ++i) {
    GdkMonitor* monitor = gdk_display_get_monitor(display, i);
    GdkRectangle g;
    gdk_monitor_get_geometry(monitor, &g);
    const int scale = std::max(1, gdk_monitor_get_scale_factor(monitor));
    CaptureScreen screen;
    screen.displayID = static_cast<std::uint32_t>(i);
    const char* model = gdk_monitor_get_model(monitor);
    screen.name = model ? model : "monitor " + std::to_string(i);
    screen.frame = {static_cast<double>(g.x) - primaryOrigin_.x, static_cast<double>(g.y) - primaryOrigin_.y,
                    static_cast<double>(g.width), static_cast<double>(g.height)};
    screen.pixelFrame = {g.x * scale, g.y * scale, g.width * scale, g.height * scale};
    screen.scale = scale;
    screen.frozenPixels = frozen;
    screens.push_back(std::move(screen));
  }
  return screens;
}

std::unique_ptr<SelectionOverlayWindow> GtkSelectionOverlayFactory::createOverlay(const CaptureScreen& screen,
                                                                                  SelectionOverlayContent& content) {
  return std::make_unique<GtkSelectionOverlayWindow>(screen, content, composited());
}

std::optional<Point> GtkSelectionOverlayFactory::pointerLocation() {
  GdkDisplay* display = gdk_display_get_default();
  if (!display) return std::nullopt;
  GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display));
  if (!pointer) return std::nullopt;
  int x = 0;
  int y = 0;
  gdk_device_get_position(pointer, nullptr, &x, &y);
  return Point{x - primaryOrigin_.x, y - primaryOrigin_.y};
}

}  // namespace pictova::x11
