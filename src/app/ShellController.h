#pragma once

#include <functional>
#include <memory>
#include <string>

#include "app/FolderRevealer.h"
#include "app/RecentDetectedText.h"
#include "app/ShellHooks.h"
#include "foundation/WeakGuard.h"

namespace pictova {

class AppServices;
class Clipboard;
class GtkFilePanels;
class SettingsStore;
class UserNotifier;

// What the status menu's commands do beyond capturing and opening files: the detected-text
// history, the commands on the current editor (zoom, smart wrap), opening from the file chooser,
// the archive folder, hiding the windows, factory reset and the
// acknowledgements. Main thread only.
class ShellController {
 public:
  enum class Zoom { in, out, toFit, actualSize };

  struct Dependencies {
    SettingsStore& settings;
    AppServices& services;
    Clipboard& clipboard;
    UserNotifier& notifier;
    const ShellHooks& hooks;
    // The history the editors feed.
    RecentDetectedText& detectedText;
    // Quits, and starts the program again afterwards when restart is true.
    std::function<void(bool restart)> quit;
    // Registers the settings defaults again (a reset that does not restart).
    std::function<void()> registerDefaults;
  };

  explicit ShellController(Dependencies dependencies);
  ~ShellController();
  ShellController(const ShellController&) = delete;
  ShellController& operator=(const ShellController&) = delete;

  void openFromFilePanel();
  void reopenLastClosed();
  // Copies the history entry at index (0 the newest); nothing when there is none.
  void copyDetectedText(std::size_t index);
  void smartWrapText();
  void zoom(Zoom command);
  void showArchives();
  void showPreferences();
  // The program started without a command or file (from the desktop's menu, say): the
  // preferences window shows, at launch only unless "settings.hide-window-at-launch".
  void startedPlainly(bool atLaunch);
  void hideWindows();
  // Asks first; then removes every setting and quits to start again (or, without restart,
  // registers the defaults again and carries on).
  void factoryReset(bool restart);
  void showAcknowledgements();
  void detectedTextHintSeen();

  static const char* acknowledgementsText();

 private:
  void showError(const std::string& message, const std::string& title = "Error");

  Dependencies d_;
  FolderRevealer folders_;
  std::unique_ptr<GtkFilePanels> panels_;
  WeakGuard guard_;  // last: invalidated first
};

}  // namespace pictova
