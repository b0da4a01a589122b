#pragma once

#include <memory>

typedef struct _GtkApplication GtkApplication;
typedef struct _GApplicationCommandLine GApplicationCommandLine;

namespace pictova {

class SettingsStore;

// The tray program: one instance per session; a second start hands its arguments to the first.
// Sets up logging, clears away private folders of ended processes, registers the settings
// defaults and stays up.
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

  void applicationDidFinishLaunching();
  void applicationWillTerminate();

  GtkApplication* application_ = nullptr;
  std::unique_ptr<SettingsStore> settings_;
  unsigned signalSources_[2] = {0, 0};
};

}  // namespace pictova
