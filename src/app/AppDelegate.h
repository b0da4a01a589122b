#pragma once

#include <memory>

typedef struct _GtkApplication GtkApplication;
typedef struct _GApplicationCommandLine GApplicationCommandLine;
typedef struct _GFile GFile;

namespace pictova {

class AppCommands;
class AppServices;
class SettingsStore;

// The tray program: one instance per session; a later start hands its command line to the first
// over the session bus. Sets up logging, clears away private folders of ended processes,
// registers the settings defaults, makes the orchestration parts and the commands, prewarms an
// editor and stays up until asked to quit.
class AppDelegate {
 public:
  AppDelegate();
  ~AppDelegate();
  AppDelegate(const AppDelegate&) = delete;
  AppDelegate& operator=(const AppDelegate&) = delete;

  // Runs the main loop until the program quits; returns the exit status.
  int run(int argc, char** argv);

  static constexpr const char* kApplicationID = "app.pictova.Pictova";

 private:
  static void onStartup(GtkApplication* application, AppDelegate* self);
  static void onShutdown(GtkApplication* application, AppDelegate* self);
  static int onCommandLine(GtkApplication* application, GApplicationCommandLine* commandLine, AppDelegate* self);
  static void onOpen(GtkApplication* application, GFile** files, int count, const char* hint, AppDelegate* self);

  void applicationDidFinishLaunching();
  void applicationWillTerminate();

  GtkApplication* application_ = nullptr;
  std::unique_ptr<SettingsStore> settings_;
  std::unique_ptr<AppServices> services_;
  std::unique_ptr<AppCommands> commands_;
  unsigned signalSources_[2] = {0, 0};
};

}  // namespace pictova
