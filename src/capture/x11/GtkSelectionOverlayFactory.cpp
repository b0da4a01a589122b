/*
 * Lists the monitors of an X11 session as capture screens and makes the overlay window for each. A
 * snapshot takes the monitors from XRandR, or from GDK as a fallback, and turns root pixels into
 * display points measured from the primary monitor. Without a compositor it also copies the whole
 * root window for the overlays to show. The snapshot stores the primary origin that
 * pointerLocation subtracts, so it has to come before pointer queries.
 */
#include "capture/x11/GtkSelectionOverlayFactory.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>
#include <gtk/gtk.h>

#include <algorithm>

#include <chrono>

#include "capture/gtk/GtkSelectionOverlayWindow.h"
#include "capture/x11/FrozenScreenSurface.h"
#include "capture/x11/X11ScreenGrabber.h"
#include "foundation/Log.h"

namespace pictova::x11 {

bool GtkSelectionOverlayFactory::composited() {
  GdkScreen* screen = gdk_screen_get_default();
  return screen && gdk_screen_is_composited(screen);
}

namespace {

// Common form of both monitor sources. The rectangle is in root pixels, not GDK points, so the
// snapshot treats them alike.
struct MonitorArea {
  std::string name;
  PixelRect pixels;  // on the root window
  bool primary = false;
};

// The XRandR monitors, including those a user or a tool defined without an output of their own.
std::vector<MonitorArea> randrMonitors(Display* display) {
  std::vector<MonitorArea> areas;
  int eventBase = 0;
  int errorBase = 0;
  int major = 0;
  int minor = 0;
  // The monitor requests came with XRandR 1.5. An older or absent extension gives an empty list,
  // which sends the caller to GDK's monitors.
  if (!XRRQueryExtension(display, &eventBase, &errorBase) || !XRRQueryVersion(display, &major, &minor) ||
      (major == 1 && minor < 5))
    return areas;
  int count = 0;
  // True asks for active monitors only. The array belongs to Xlib and is freed below.
  XRRMonitorInfo* monitors = XRRGetMonitors(display, DefaultRootWindow(display), True, &count);
  for (int i = 0; i < count; ++i) {
    char* name = XGetAtomName(display, monitors[i].name);
    // The name is copied into the string before XFree releases it; a monitor whose atom has no
    // name is called by its index.
    areas.push_back({name ? name : "monitor " + std::to_string(i),
                     {monitors[i].x, monitors[i].y, monitors[i].width, monitors[i].height},
                     monitors[i].primary != 0});
    if (name) XFree(name);
  }
  if (monitors) XRRFreeMonitors(monitors);
  return areas;
}

// GDK's monitors, where XRandR has none to offer.
std::vector<MonitorArea> gdkMonitors(GdkDisplay* display) {
  std::vector<MonitorArea> areas;
  GdkMonitor* primary = gdk_display_get_primary_monitor(display);
  for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) {
    GdkMonitor* monitor = gdk_display_get_monitor(display, i);
    GdkRectangle g;
    gdk_monitor_get_geometry(monitor, &g);
    // GDK reports points, so they are multiplied back to root pixels: 1280x720 at scale 2 becomes
    // 2560x1440.
    const int scale = std::max(1, gdk_monitor_get_scale_factor(monitor));
    const char* model = gdk_monitor_get_model(monitor);
    areas.push_back({model ? model : "monitor " + std::to_string(i),
                     {g.x * scale, g.y * scale, g.width * scale, g.height * scale},
                     monitor == primary});
  }
  return areas;
}

}  // namespace

std::vector<CaptureScreen> GtkSelectionOverlayFactory::snapshotScreens() {
  std::vector<CaptureScreen> screens;
  GdkDisplay* display = gdk_display_get_default();
  if (!display) return screens;
  // Opened at the first snapshot and kept for later ones; a failed open is tried again next time.
  if (!grabDisplay_) grabDisplay_ = openDisplay();
  if (!grabDisplay_) {
    PLOG_ERROR("unable to open the X display for the overlay");
    return screens;
  }
  // On X11 GDK has one scale for the whole screen (GDK_SCALE or the desktop's setting).
  GdkMonitor* firstMonitor = gdk_display_get_monitor(display, 0);
  const int scale = firstMonitor ? std::max(1, gdk_monitor_get_scale_factor(firstMonitor)) : 1;
  std::vector<MonitorArea> areas = randrMonitors(grabDisplay_.get());
  if (areas.empty()) areas = gdkMonitors(display);
  if (areas.empty()) return screens;
  const auto primary = std::find_if(areas.begin(), areas.end(), [](const MonitorArea& a) { return a.primary; });
  // With no monitor marked primary, the first in the list serves as the origin.
  const PixelRect origin = primary != areas.end() ? primary->pixels : areas.front().pixels;
  // Kept in points, not pixels, because GDK gives the pointer position in points.
  primaryOrigin_ = {static_cast<double>(origin.x) / scale, static_cast<double>(origin.y) / scale};

  std::shared_ptr<const ScreenPixels> frozen;
  if (!composited()) {
    // Without a compositor the overlay cannot be see-through: it shows this copy instead, and a
    // region is cut from it later.
    const auto started = std::chrono::steady_clock::now();
    X11ScreenGrabber grabber(grabDisplay_.get());
    std::string error;
    // A failed copy is logged but does not end the snapshot: the screens are still returned, with
    // null frozenPixels.
    if (auto pixels = grabber.grabRoot(grabber.rootBounds(), &error))
      frozen = std::make_shared<const ScreenPixels>(std::move(*pixels));
    else
      PLOG_ERROR("unable to copy the screen for the overlay: {}", error);
    PLOG_DEBUG("screen copy for the overlay elapsed: {:.3f}s",
               std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
  }

  // One entry per monitor. The displayID is just the index in this snapshot, so it may name
  // another monitor after the layout changes.
  for (std::size_t i = 0; i < areas.size(); ++i) {
    const MonitorArea& area = areas[i];
    CaptureScreen screen;
    screen.displayID = static_cast<std::uint32_t>(i);
    screen.name = area.name;
    screen.pixelFrame = area.pixels;
    screen.scale = scale;
    // Monitors left of or above the primary get negative positions. At scale 2, with the primary
    // at pixel x 2560, a 2560x1440 monitor at x 0 gets x -1280 and a size of 1280x720.
    screen.frame = {static_cast<double>(area.pixels.x - origin.x) / scale,
                    static_cast<double>(area.pixels.y - origin.y) / scale,
                    static_cast<double>(area.pixels.width) / scale, static_cast<double>(area.pixels.height) / scale};
    // All screens share the one copy of the whole root, unlike on Wayland, where each output has
    // its own. Its pixels for this screen are found through pixelFrame.
    screen.frozenPixels = frozen;
    PLOG_DEBUG("screen {} \"{}\": {}x{}{:+}{:+} points in display space, scale {}", screen.displayID, screen.name,
               screen.frame.width, screen.frame.height, screen.frame.x, screen.frame.y, scale);
    screens.push_back(std::move(screen));
  }
  return screens;
}

std::unique_ptr<SelectionOverlayWindow> GtkSelectionOverlayFactory::createOverlay(const CaptureScreen& screen,
                                                                                  SelectionOverlayContent& content) {
  // The callback lets the window put its still copy on the X server without knowing about X11; a
  // null result means it has to paint from the client's pixels.
  return std::make_unique<GtkSelectionOverlayWindow>(
      screen, content, composited(), OverlaySurface::Popup, nullptr,
      [](const ScreenPixels& pixels, cairo_surface_t* like) -> std::unique_ptr<ServerSideStill> {
        return FrozenScreenSurface::upload(pixels, like);
      });
}

std::optional<Point> GtkSelectionOverlayFactory::pointerLocation() {
  GdkDisplay* display = gdk_display_get_default();
  if (!display) return std::nullopt;
  GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display));
  if (!pointer) return std::nullopt;
  int x = 0;
  int y = 0;
  gdk_device_get_position(pointer, nullptr, &x, &y);
  // Moves root points into the display space of the screen frames: with the primary's origin at x
  // 1280, a pointer at 1300 becomes 20.
  return Point{x - primaryOrigin_.x, y - primaryOrigin_.y};
}

}  // namespace pictova::x11
