#include "capture/wayland/WaylandSelectionOverlayFactory.h"

#include <gtk-layer-shell/gtk-layer-shell.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <chrono>
#include <cmath>

#include "capture/gtk/GtkSelectionOverlayWindow.h"
#include "foundation/Log.h"

namespace pictova {
namespace {

// The GDK monitor that shows the output at this place of the layout (GDK has the same logical
// geometry from xdg-output); none when GDK does not know it (yet).
GdkMonitor* monitorAt(const Rect& logicalFrame) {
  GdkDisplay* display = gdk_display_get_default();
  if (!display) return nullptr;
  GdkMonitor* best = nullptr;
  long bestArea = 0;
  for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) {
    GdkMonitor* monitor = gdk_display_get_monitor(display, i);
    GdkRectangle g;
    gdk_monitor_get_geometry(monitor, &g);
    const double left = std::max<double>(g.x, logicalFrame.x);
    const double top = std::max<double>(g.y, logicalFrame.y);
    const double right = std::min<double>(g.x + g.width, logicalFrame.x + logicalFrame.width);
    const double bottom = std::min<double>(g.y + g.height, logicalFrame.y + logicalFrame.height);
    const long area = right > left && bottom > top ? std::lround((right - left) * (bottom - top)) : 0;
    if (area > bestArea) {
      best = monitor;
      bestArea = area;
    }
  }
  return best;
}

}  // namespace

std::vector<CaptureScreen> WaylandSelectionOverlayFactory::snapshotScreens() {
  const auto started = std::chrono::steady_clock::now();
  std::string error;
  std::vector<WaylandScreenCopy> copies = source_.copyScreens(&error);
  PLOG_DEBUG("screen copies for the overlay elapsed: {:.3f}s",
             std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
  std::vector<CaptureScreen> screens;
  if (copies.empty()) {
    lastError_ = error.empty() ? "the screen could not be copied" : error;
    PLOG_ERROR("unable to copy the screen for the overlay: {}", lastError_);
    return screens;
  }
  lastError_.clear();
  // Display space is the compositor's layout, which has no primary output to start at: its
  // origin is the layout's, where sway and others put their first output.
  for (std::size_t i = 0; i < copies.size(); ++i) {
    const WaylandScreenCopy& copy = copies[i];
    CaptureScreen screen;
    screen.displayID = static_cast<std::uint32_t>(i);
    screen.name = copy.name;
    screen.frame = copy.logicalFrame;
    screen.pixelFrame = copy.pixels->area();
    screen.scale = copy.scale;
    screen.frozenPixels = copy.pixels;
    PLOG_DEBUG("screen {} \"{}\": {}x{}{:+}{:+} points in display space, scale {}", screen.displayID, screen.name,
               screen.frame.width, screen.frame.height, screen.frame.x, screen.frame.y, screen.scale);
    screens.push_back(std::move(screen));
  }
  return screens;
}

std::unique_ptr<SelectionOverlayWindow> WaylandSelectionOverlayFactory::createOverlay(const CaptureScreen& screen,
                                                                                      SelectionOverlayContent& content) {
  GdkMonitor* monitor = monitorAt(screen.frame);
  if (!monitor) PLOG_WARNING("no GDK monitor shows the output \"{}\"; its overlay goes where the desktop puts it", screen.name);
  const OverlaySurface surface = gtk_layer_is_supported() ? OverlaySurface::LayerShell : OverlaySurface::Fullscreen;
  // The overlay always shows the still copy, drawn opaque.
  return std::make_unique<GtkSelectionOverlayWindow>(screen, content, /*composited=*/false, surface, monitor);
}

}  // namespace pictova
