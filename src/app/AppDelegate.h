#pragma once

#include <memory>

#include "app/DisplaySession.h"
#include "app/RecentDetectedText.h"
#include "editor/ReopenHistory.h"
#include "app/ShellHooks.h"
#include "foundation/SettingsStore.h"

typedef struct _GtkApplication GtkApplication;
typedef struct _GApplicationCommandLine GApplicationCommandLine;
typedef struct _GFile GFile;

namespace pictova {

class AppCommands;
class AppServices;
class ManagedViewController;
class PermissionsWindow;
class PreferencesWindowController;
class ShortcutPreferencesSection;
class ShellController;
class StatusItem;
class StatusMenu;

// The tray program: one instance per session; a later start hands its command line to the first
// over the session bus. At launch, in this order: logging; this process's private folder (those
// of ended processes go); the settings defaults; the screen-access check (without access the
// permissions window explains and the launch stops there); the capture title and the global
// shortcuts; the status item with its menu; the preferences window unless hidden at launch; the
// first editor prewarm. Stays up until asked to quit; a factory reset starts it again.
class AppDelegate {
 public:
  // `session`: how this session's screen is read, chosen before GTK was initialised.
  explicit AppDelegate(DisplaySession session = {});
  ~AppDelegate();  // starts the program again when a factory reset asked for it
  AppDelegate(const AppDelegate&) = delete;
  AppDelegate& operator=(const AppDelegate&) = delete;

  // Runs the main loop until the program quits; returns the exit status.
  int run(int argc, char** argv);

  // What other parts of the program provide to the shell; connect before run().
  ShellHooks& hooks() { return hooks_; }
  // The status menu, once launched with screen access (for the shortcut title's refresh).
  StatusMenu* statusMenu() { return statusMenu_.get(); }
  // The counter of windows that bring the program's task-bar presence back.
  ManagedViewController& managedViews() { return *managedViews_; }

  static constexpr const char* kApplicationID = "app.pictova.Pictova";

 private:
  static void onStartup(GtkApplication* application, AppDelegate* self);
  static void onShutdown(GtkApplication* application, AppDelegate* self);
  static int onCommandLine(GtkApplication* application, GApplicationCommandLine* commandLine, AppDelegate* self);
  static void onOpen(GtkApplication* application, GFile** files, int count, const char* hint, AppDelegate* self);

  void applicationDidFinishLaunching();
  // False when the screen cannot be read: the permissions window is up.
  bool checkScreenAccess();
  void showStatusItem();
  void showPreferences();
  void quit(bool restart);
  void applicationWillTerminate();

  DisplaySession session_;
  GtkApplication* application_ = nullptr;
  ShellHooks hooks_;
  RecentDetectedText detectedText_;
  ReopenHistoryStore reopenHistory_;
  std::unique_ptr<ManagedViewController> managedViews_;
  std::unique_ptr<SettingsStore> settings_;
  std::unique_ptr<PermissionsWindow> permissions_;
  std::unique_ptr<AppServices> services_;
  std::unique_ptr<ShellController> shell_;
  std::unique_ptr<AppCommands> commands_;
  std::unique_ptr<StatusMenu> statusMenu_;
  // Made when first shown; the shortcut rows go before the shortcuts themselves.
  std::unique_ptr<PreferencesWindowController> preferences_;
  std::unique_ptr<ShortcutPreferencesSection> shortcutRows_;
  std::unique_ptr<StatusItem> statusItem_;
  SettingsStore::Connection statusIconSetting_;
  unsigned signalSources_[2] = {0, 0};
  bool restartAfterQuit_ = false;
};

}  // namespace pictova
