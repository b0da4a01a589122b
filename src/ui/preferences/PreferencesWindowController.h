#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/Autostart.h"
#include "foundation/MainQueue.h"
#include "foundation/SettingsStore.h"
#include "foundation/WeakGuard.h"

typedef struct _GtkWidget GtkWidget;

namespace pictova {

class GtkAlertPresenter;
class GtkFilePanels;
class LaunchAtLoginToggle;
class FileNameTemplateField;
class RedactSettingsViewController;
class ToggleBinding;
class TooltipPopover;

// The preferences window. Made on first showing and kept: closing it (its close button or
// Escape) hides it, and the next showing raises the same window. Every control acts at once:
// switches write their settings, folder choices store the chosen folder, "Launch at login"
// writes or removes the autostart entry. Files dropped on the window go to the open-files
// handler. Main thread.
class PreferencesWindowController {
 public:
  static constexpr const char* kTitle = "Pictova Preferences";
  using OpenFilesHandler = std::function<void(std::vector<std::string> paths)>;

  PreferencesWindowController(SettingsStore& settings, MainQueue& mainQueue, Autostart autostart);
  ~PreferencesWindowController();
  PreferencesWindowController(const PreferencesWindowController&) = delete;
  PreferencesWindowController& operator=(const PreferencesWindowController&) = delete;

  void showWindow();
  void close();
  bool isVisible() const;
  // The window, nullptr before the first showing.
  GtkWidget* window() const { return window_; }

  // The shortcut recorders, shown in the "Shortcuts" group; the welcome hint points at them.
  // Replaces an earlier section.
  void setShortcutsSection(GtkWidget* section);
  void setOpenFilesHandler(OpenFilesHandler handler) { openFiles_ = std::move(handler); }
  // Told when the window comes on screen (true) and leaves it (false).
  void setVisibilityHandler(std::function<void(bool visible)> handler) { visibility_ = std::move(handler); }
  // "Take Screenshot" starts a capture that ends in the editor; the button shows once set.
  void setStartCaptureHandler(std::function<void()> handler);

  TooltipPopover& tooltip() { return *tooltip_; }
  RedactSettingsViewController& redactSettings() { return *redactSettings_; }

 private:
  struct Widgets;
  void build();
  GtkWidget* buildGeneralGroup();
  GtkWidget* buildCaptureGroup();
  GtkWidget* buildFilesGroup();
  GtkWidget* buildRedactionGroup();
  GtkWidget* toggleFor(const char* name);
  GtkWidget* folderRow(const char* key, const char* title, const char* name);
  void refreshLabels();
  void refreshRuleSensitivity();
  void chooseFolder(const std::string& key);
  void openFolder(const std::string& key);
  void showImageCompressionHelp();
  void showFileNameHelp(GtkWidget* button);
  void scheduleOnboardingHint();
  void showOnboardingHint();
  void receivedUris(std::vector<std::string> uris);

  SettingsStore& settings_;
  MainQueue& mainQueue_;
  Autostart autostart_;
  OpenFilesHandler openFiles_;
  std::function<void()> startCapture_;
  std::function<void(bool)> visibility_;
  GtkWidget* window_ = nullptr;            // our reference; kept when hidden
  GtkWidget* shortcutsSection_ = nullptr;  // our reference
  std::unique_ptr<Widgets> w_;
  std::vector<std::unique_ptr<ToggleBinding>> toggles_;
  std::unique_ptr<LaunchAtLoginToggle> launchAtLogin_;
  std::unique_ptr<FileNameTemplateField> fileName_;
  std::unique_ptr<TooltipPopover> tooltip_;
  std::unique_ptr<RedactSettingsViewController> redactSettings_;
  std::unique_ptr<GtkFilePanels> panels_;
  std::unique_ptr<GtkAlertPresenter> alerts_;
  std::vector<SettingsStore::Connection> observers_;
  TimerHandle hintTimer_;
  WeakGuard guard_;
};

}  // namespace pictova
