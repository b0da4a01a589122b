/*
 * Puts a bezel on screen and ties its lifetime to the set of live bezels. showBezel() builds the
 * standard parameters with an icon loaded for the monitor's scale and hands them to show(), which
 * creates the window, stores it in the set, attaches a delegate and then shows it.
 */
#include "ui/NotificationBezel.h"

#include <gtk/gtk.h>

#include "foundation/MainQueue.h"
#include "ui/BezelWindow.h"
#include "ui/IconResources.h"
#include "ui/LiveBezels.h"

namespace pictova {
namespace {

// Falls back to the first monitor when none is marked primary; null without a display or monitors.
GdkMonitor* mainMonitor() {
  GdkDisplay* display = gdk_display_get_default();
  if (!display) return nullptr;
  if (GdkMonitor* primary = gdk_display_get_primary_monitor(display)) return primary;
  return gdk_display_get_n_monitors(display) > 0 ? gdk_display_get_monitor(display, 0) : nullptr;
}

std::optional<BezelRect> mainMonitorFrame() {
  GdkMonitor* monitor = mainMonitor();
  if (!monitor) return std::nullopt;
  GdkRectangle geometry;
  gdk_monitor_get_geometry(monitor, &geometry);
  // The origin counts as well as the size: a monitor to the right of a 1920 wide one can start at
  // x = 1920.
  return BezelRect{static_cast<double>(geometry.x), static_cast<double>(geometry.y),
                   static_cast<double>(geometry.width), static_cast<double>(geometry.height)};
}

}  // namespace

NotificationBezel::NotificationBezel(MainQueue& queue) : NotificationBezel(queue, LiveBezels::shared()) {}

NotificationBezel::NotificationBezel(MainQueue& queue, LiveBezels& liveBezels)
    : queue_(queue), liveBezels_(liveBezels) {}

std::shared_ptr<BezelDelegateImpl> NotificationBezel::show(BezelParameters parameters,
                                                           std::function<void()> afterHide) {
  auto window = std::make_shared<BezelWindow>(std::move(parameters), bezelFrame(mainMonitorFrame()), queue_);
  // The set's reference keeps the window alive after this function returns, even if the caller
  // drops the delegate.
  liveBezels_.add(window);
  auto delegate = std::make_shared<BezelDelegateImpl>(window, liveBezels_, std::move(afterHide));
  // Attached before showing, so the window is never on screen without its delegate.
  window->setBezelDelegate(delegate);
  window->show();
  return delegate;
}

std::shared_ptr<BezelDelegateImpl> NotificationBezel::showBezel(const std::string& message,
                                                                const std::string& imageName) {
  GdkMonitor* monitor = mainMonitor();
  const int scale = monitor ? gdk_monitor_get_scale_factor(monitor) : 1;
  return show(BezelParameters::standard(message, loadIcon(imageName, scale)), [] {});
}

}  // namespace pictova
