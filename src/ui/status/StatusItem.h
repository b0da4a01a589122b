#pragma once

#include <filesystem>
#include <string>

typedef struct _AppIndicator AppIndicator;
typedef struct _GtkMenu GtkMenu;

namespace pictova {

// The program's icon in the desktop's tray: a StatusNotifierItem (libayatana-appindicator)
// with the status menu, registered with the session's StatusNotifierWatcher. Where no watcher
// runs, the library puts an XEmbed tray icon (GtkStatusIcon) up in its place by itself, and
// goes back to the item when a watcher appears; the log says which one is in use. Wayland has no
// XEmbed tray (the library's fallback would fail there), so on Wayland the item exists only while
// a watcher runs. Main thread.
class StatusItem {
 public:
  static constexpr const char* kID = "pictova";
  static constexpr const char* kIconName = "pictova-tray";
  static constexpr const char* kWatcherName = "org.kde.StatusNotifierWatcher";

  // iconDirectory holds kIconName's SVG (kIconName + ".svg").
  StatusItem(GtkMenu* menu, const std::filesystem::path& iconDirectory);
  ~StatusItem();
  StatusItem(const StatusItem&) = delete;
  StatusItem& operator=(const StatusItem&) = delete;

  void setVisible(bool visible);
  bool visible() const { return visible_; }

 private:
  static void onWatcherAppeared(void* connection, const char* name, const char* owner, void* self);
  static void onWatcherVanished(void* connection, const char* name, void* self);
  static void onConnectionChanged(AppIndicator* indicator, int connected, void* self);
  void createIndicator();
  void destroyIndicator();

  AppIndicator* indicator_ = nullptr;
  unsigned watch_ = 0;
  bool visible_ = false;
  GtkMenu* menu_ = nullptr;
  std::filesystem::path icon_;
  bool wayland_ = false;
};

}  // namespace pictova
