/*
 * Takes one portal screenshot and splits it into a copy for each monitor, placed by the monitor
 * layout GDK reports. The grab is tried without a dialog first and through the portal's dialog if
 * that is refused. The picture's size against the layout's then decides whether it is cut up by
 * monitor or shown whole as a chosen area.
 */
#include "capture/wayland/PortalScreenSource.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <cmath>

#include "capture/portal/PortalScreenshot.h"
#include "foundation/Log.h"

namespace pictova {
namespace {

// Without a display the list is empty, which cutLayoutPicture reports as an error. A monitor with
// no model name is called by its index, such as "monitor 0".
std::vector<LayoutMonitor> gdkMonitors() {
  std::vector<LayoutMonitor> monitors;
  GdkDisplay* display = gdk_display_get_default();
  if (!display) return monitors;
  for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) {
    GdkMonitor* monitor = gdk_display_get_monitor(display, i);
    GdkRectangle g;
    gdk_monitor_get_geometry(monitor, &g);
    const char* model = gdk_monitor_get_model(monitor);
    monitors.push_back({model ? model : "monitor " + std::to_string(i),
                        {double(g.x), double(g.y), double(g.width), double(g.height)}});
  }
  return monitors;
}

// Clips the part to the picture first, so the piece may be smaller than asked for; none if nothing
// overlaps. Rows are copied one at a time, four bytes to a pixel.
std::optional<PixelBuffer> cut(const PixelBuffer& picture, const PixelRect& part) {
  const PixelRect inside = part.intersection({0, 0, picture.width(), picture.height()});
  if (inside.isEmpty()) return std::nullopt;
  auto piece = PixelBuffer::create(inside.width, inside.height);
  if (!piece) return std::nullopt;
  for (int y = 0; y < inside.height; ++y)
    std::copy_n(picture.pixel(inside.x, inside.y + y), std::size_t(inside.width) * 4, piece->row(y));
  return piece;
}

}  // namespace

std::vector<WaylandScreenCopy> cutLayoutPicture(const PixelBuffer& picture, const std::vector<LayoutMonitor>& monitors,
                                                std::string* error) {
  std::vector<WaylandScreenCopy> copies;
  if (monitors.empty() || picture.width() <= 0) {
    if (error) *error = "there is no monitor to show the portal's picture on";
    return copies;
  }
  // The bounding box of all monitors. It starts from the first monitor rather than from zero, as a
  // layout need not begin at the origin.
  double left = monitors[0].frame.minX(), top = monitors[0].frame.minY();
  double right = monitors[0].frame.maxX(), bottom = monitors[0].frame.maxY();
  for (const auto& m : monitors) {
    left = std::min(left, m.frame.minX());
    top = std::min(top, m.frame.minY());
    right = std::max(right, m.frame.maxX());
    bottom = std::max(bottom, m.frame.maxY());
  }
  // Picture pixels per layout unit, from the widths; the heights must then agree to within one
  // unit or one pixel, whichever is larger. Two 1920x1080 monitors side by side and a 7680x2160
  // picture give scale 2 and 2 * 1080 = 2160: the whole layout. An 800x600 picture gives about
  // 0.21 and 225 against 600: a chosen area.
  const double scale = picture.width() / (right - left);
  const bool wholeLayout = std::abs(scale * (bottom - top) - picture.height()) <= std::max(1.0, scale);
  auto add = [&](const std::string& name, const Rect& frame, const PixelBuffer& pixels) {
    WaylandScreenCopy copy;
    copy.name = name;
    copy.logicalFrame = frame;
    copy.scale = outputScale(pixels.width(), int(std::lround(frame.width)));
    copy.pixels = screenPixelsFromRGBA(pixels, placeScreenPixels(frame, copy.scale, pixels.width(), pixels.height()));
    if (copy.pixels) copies.push_back(std::move(copy));
  };
  if (!wholeLayout) {
    // An area chosen in the portal's dialog: shown at the first monitor's place, at its scale.
    const double chosenScale = std::max(1.0, std::round(scale));
    add("portal", {monitors[0].frame.x, monitors[0].frame.y, picture.width() / chosenScale,
                   picture.height() / chosenScale}, picture);
    return copies;
  }
  for (const auto& m : monitors) {
    // Layout coordinates become picture pixels relative to the box's corner: at scale 2 a monitor
    // at x 1920, with the box's left at 0, starts at pixel 3840. Position and size are rounded
    // separately, so a part can reach past the picture's edge, which cut() trims.
    const PixelRect part{int(std::lround((m.frame.x - left) * scale)), int(std::lround((m.frame.y - top) * scale)),
                         int(std::lround(m.frame.width * scale)), int(std::lround(m.frame.height * scale))};
    if (auto pixels = cut(picture, part)) add(m.name, m.frame, *pixels);
  }
  if (copies.empty() && error) *error = "the portal's picture covers none of the monitors";
  return copies;
}

// Only a refusal leads to the second, interactive grab; a cancelled or failed one ends here. The
// second grab reuses `reason` and `outcome`, so the error passed on is that of the last attempt.
std::vector<WaylandScreenCopy> PortalScreenSource::copyScreens(std::string* error) {
  PortalScreenshot portal;
  PortalScreenshot::Outcome outcome = PortalScreenshot::Outcome::failed;
  std::string reason;
  auto picture = portal.grab(/*interactive=*/false, &reason, &outcome);
  if (!picture && outcome == PortalScreenshot::Outcome::refused) {
    // The desktop wants the user asked: its own dialog does that.
    PLOG_INFO("the desktop portal refused a screenshot without asking ({}); asking through its dialog", reason);
    picture = portal.grab(/*interactive=*/true, &reason, &outcome);
  }
  if (!picture) {
    if (error) *error = reason;
    return {};
  }
  return cutLayoutPicture(*picture, gdkMonitors(), error);
}

}  // namespace pictova
