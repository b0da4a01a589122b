#include "ui/status/StatusItem.h"

#include <gio/gio.h>
#include <libayatana-appindicator/app-indicator.h>

#include "foundation/Log.h"
#include "ui/WaylandSurfaces.h"

namespace pictova {

StatusItem::StatusItem(GtkMenu* menu, const std::filesystem::path& iconDirectory)
    // The icon goes by its file rather than by a name in an icon folder of ours: the tray icon the
    // library falls back on reads past the end of the folder list it is given (and then shows no
    // icon), and tray hosts take a file's path as the icon name.
    : menu_(menu), icon_(iconDirectory / (std::string(kIconName) + ".svg")), wayland_(onWayland()) {
  if (!wayland_) createIndicator();
  // On X11 the library falls back on its own and we only follow the watcher to say which form is
  // up; on Wayland the watcher's coming and going makes and drops the item.
  watch_ = g_bus_watch_name(G_BUS_TYPE_SESSION, kWatcherName, G_BUS_NAME_WATCHER_FLAGS_NONE,
                            reinterpret_cast<GBusNameAppearedCallback>(onWatcherAppeared),
                            reinterpret_cast<GBusNameVanishedCallback>(onWatcherVanished), this, nullptr);
}

StatusItem::~StatusItem() {
  if (watch_) g_bus_unwatch_name(watch_);
  destroyIndicator();
}

void StatusItem::createIndicator() {
  if (indicator_) return;
  indicator_ = app_indicator_new(kID, icon_.c_str(), APP_INDICATOR_CATEGORY_APPLICATION_STATUS);
  app_indicator_set_title(indicator_, "Pictova");
  app_indicator_set_menu(indicator_, menu_);
  g_signal_connect(indicator_, APP_INDICATOR_SIGNAL_CONNECTION_CHANGED, G_CALLBACK(onConnectionChanged), this);
  app_indicator_set_status(indicator_, visible_ ? APP_INDICATOR_STATUS_ACTIVE : APP_INDICATOR_STATUS_PASSIVE);
}

void StatusItem::destroyIndicator() {
  if (!indicator_) return;
  g_signal_handlers_disconnect_by_data(indicator_, this);
  app_indicator_set_status(indicator_, APP_INDICATOR_STATUS_PASSIVE);
  g_object_unref(indicator_);
  indicator_ = nullptr;
}

void StatusItem::setVisible(bool visible) {
  visible_ = visible;
  if (indicator_)
    app_indicator_set_status(indicator_, visible ? APP_INDICATOR_STATUS_ACTIVE : APP_INDICATOR_STATUS_PASSIVE);
  PLOG_INFO("Status icon {}", visible ? "shown" : "hidden");
}

void StatusItem::onWatcherAppeared(void*, const char*, const char* owner, void* data) {
  PLOG_INFO("Status icon: a StatusNotifierWatcher runs ({}); the icon is a StatusNotifierItem", owner);
  static_cast<StatusItem*>(data)->createIndicator();
}

void StatusItem::onWatcherVanished(void*, const char*, void* data) {
  auto* self = static_cast<StatusItem*>(data);
  if (self->wayland_) {
    PLOG_INFO("Status icon: no StatusNotifierWatcher on the session bus, and Wayland has no tray of its own; "
              "no icon until a watcher appears");
    self->destroyIndicator();
    return;
  }
  PLOG_INFO("Status icon: no StatusNotifierWatcher on the session bus; the icon is a tray icon (GtkStatusIcon)");
}

void StatusItem::onConnectionChanged(AppIndicator*, int connected, void*) {
  PLOG_INFO("Status icon: {}", connected ? "registered with the StatusNotifierWatcher"
                                         : "not registered with a StatusNotifierWatcher");
}

}  // namespace pictova
