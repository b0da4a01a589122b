// Shows the preferences window with the settings kept in the given file, until it is closed.
// Usage: pictova-preferences-window SETTINGS_FILE

#include <gtk/gtk.h>

#include <cstdio>

#include "foundation/Autostart.h"
#include "foundation/GLibMainQueue.h"
#include "foundation/SettingsDefaults.h"
#include "foundation/SettingsStore.h"
#include "ui/preferences/PreferencesWindowController.h"

// Binds a settings store for the given file to one preferences window and runs the GTK main loop
// until that window hides. Defaults are registered before the controller gets the store. Captures
// and opened files are only printed to standard output. A wrong argument count exits with 2, a
// missing display with 1.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s SETTINGS_FILE\n", argv[0]);
    return 2;
  }
  if (!gtk_init_check(&argc, &argv)) {
    std::fprintf(stderr, "no display\n");
    return 1;
  }
  pictova::SettingsStore store(argv[1]);
  pictova::registerDefaults(store);
  auto& queue = pictova::GLibMainQueue::shared();
  pictova::PreferencesWindowController controller(store, queue,
                                                  pictova::Autostart(pictova::Autostart::runningProgram()));
  auto* shortcuts = gtk_label_new("Capture and edit:  Ctrl+Alt+Super+4\nCapture and copy:  Ctrl+Alt+Super+5");
  gtk_label_set_xalign(GTK_LABEL(shortcuts), 0);
  controller.setShortcutsSection(shortcuts);
  controller.setStartCaptureHandler([] { std::puts("capture"); });
  controller.setOpenFilesHandler([](std::vector<std::string> paths) {
    for (const auto& path : paths) std::printf("open %s\n", path.c_str());
  });
  controller.showWindow();
  // The loop ends on "hide", so closing the window need not destroy it for the tool to finish.
  g_signal_connect(controller.window(), "hide", G_CALLBACK(gtk_main_quit), nullptr);
  gtk_main();
  return 0;
}
