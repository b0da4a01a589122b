#include "app/AppDelegate.h"

#include <glib-unix.h>
#include <gtk/gtk.h>

#include <csignal>

#include "app/AppCommands.h"
#include "app/AppServices.h"
#include "app/Editor.h"
#include "app/CommandLine.h"
#include "app/EditorWindowFactory.h"
#include "app/EditorWindowProvider.h"
#include "app/SystemHandOff.h"
#include "foundation/Autostart.h"
#include "ui/hotkeys/GlobalShortcuts.h"
#include "ui/hotkeys/ShortcutPreferencesSection.h"
#include "ui/preferences/PreferencesWindowController.h"
#include "app/ManagedViewController.h"
#include "app/ProgramRestart.h"
#include "app/ShellController.h"
#include "capture/CapturePlatform.h"
#include "capture/ScreenAccess.h"
#include "foundation/AppState.h"
#include "foundation/GLibMainQueue.h"
#include "foundation/Log.h"
#include "foundation/PrivateFolder.h"
#include "foundation/SettingsDefaults.h"
#include "foundation/WorkerPool.h"
#include "ui/IconResources.h"
#include "ui/PermissionsWindow.h"
#include "ui/SystemClipboard.h"
#include "ui/status/DetectedTextHint.h"
#include "ui/status/StatusItem.h"
#include "ui/status/StatusMenu.h"

namespace pictova {
namespace {

gboolean quitOnSignal(gpointer application) {
  PLOG_INFO("Quitting on a termination signal");
  g_application_quit(G_APPLICATION(application));
  return G_SOURCE_CONTINUE;
}

}  // namespace

AppDelegate::AppDelegate(DisplaySession session) : session_(session) {
  application_ = gtk_application_new(kApplicationID, GApplicationFlags(G_APPLICATION_HANDLES_COMMAND_LINE |
                                                                        G_APPLICATION_HANDLES_OPEN));
  g_signal_connect(application_, "startup", G_CALLBACK(onStartup), this);
  g_signal_connect(application_, "shutdown", G_CALLBACK(onShutdown), this);
  g_signal_connect(application_, "command-line", G_CALLBACK(onCommandLine), this);
  g_signal_connect(application_, "open", G_CALLBACK(onOpen), this);
  managedViews_ = std::make_unique<ManagedViewController>(
      [this] { return !settings_ || settings_->readBool("settings.hide-dock-icon", true); },
      ManagedViewController::logPolicy);
}

AppDelegate::~AppDelegate() {
  for (unsigned source : signalSources_)
    if (source) g_source_remove(source);
  statusItem_.reset();
  statusMenu_.reset();
  preferences_.reset();
  shortcutRows_.reset();
  commands_.reset();
  shell_.reset();
  services_.reset();
  g_object_unref(application_);
  // The application has let go of its name on the bus: the new start becomes the program.
  if (restartAfterQuit_) ProgramRestart::startAgain(kApplicationID);
}

int AppDelegate::run(int argc, char** argv) { return g_application_run(G_APPLICATION(application_), argc, argv); }

void AppDelegate::onStartup(GtkApplication*, AppDelegate* self) { self->applicationDidFinishLaunching(); }

void AppDelegate::onShutdown(GtkApplication*, AppDelegate* self) { self->applicationWillTerminate(); }

int AppDelegate::onCommandLine(GtkApplication*, GApplicationCommandLine* commandLine, AppDelegate* self) {
  // The primary instance hears both its own start and every later start.
  if (self->commands_) return self->commands_->handleCommandLine(commandLine);
  // A launch stopped for want of screen access still quits when asked.
  int argc = 0;
  g_auto(GStrv) argv = g_application_command_line_get_arguments(commandLine, &argc);
  const CommandLine line = CommandLine::parse(argc, argv);
  if (line.command && line.command->action == "quit") self->quit(false);
  return 0;
}

void AppDelegate::onOpen(GtkApplication*, GFile** files, int count, const char*, AppDelegate* self) {
  // Files and pictova:// addresses sent over the bus (org.freedesktop.Application.Open).
  if (!self->services_) return;
  std::vector<std::string> uris;
  for (int i = 0; i < count; ++i) {
    g_autofree gchar* uri = g_file_get_uri(files[i]);
    uris.emplace_back(uri);
  }
  self->services_->handOff().openArguments(uris, "/");
}

void AppDelegate::applicationDidFinishLaunching() {
  // 1. Logging.
  log::setUp({log::defaultLogDirectory(), true});
  // 2. Folders of our processes that have ended go; this process's own is made, empty.
  PrivateFolder::removeStale();
  PrivateFolder::path();
  // 3. The settings and their defaults.
  auto& queue = GLibMainQueue::shared();
  auto& workers = WorkerPool::shared();
  settings_ = std::make_unique<SettingsStore>(SettingsStore::defaultFile(), queue, workers);
  registerDefaults(*settings_);
  signalSources_[0] = g_unix_signal_add(SIGTERM, quitOnSignal, application_);
  signalSources_[1] = g_unix_signal_add(SIGINT, quitOnSignal, application_);
  // A tray program keeps running with no window open.
  g_application_hold(G_APPLICATION(application_));
  // 4. Without screen access the rest waits for the next start.
  if (!checkScreenAccess()) return;

  EditorWindowContext context{application_, settings_.get(), &queue, &workers, EditorLoadTimeouts{}, &detectedText_,
                              [application = G_APPLICATION(application_)] { showDetectedTextHint(application); },
                              &reopenHistory_};
  services_ = std::make_unique<AppServices>(*settings_, queue, workers, makeEditorWindowFactory(context), &reopenHistory_,
                                            session_);
  hooks_.reopenLastClosed = [this] { services_->editor().reopenLastClosed(); };
  hooks_.showPreferences = [this] { showPreferences(); };
  hooks_.smartWrapText = [](EditorController& editor) { editor.smartWrapText(); };
  hooks_.hidePreferences = [this] {
    if (preferences_) preferences_->close();
  };
  shell_ = std::make_unique<ShellController>(ShellController::Dependencies{
      *settings_, *services_, services_->clipboard(), services_->notifier(), hooks_, detectedText_,
      [this](bool restart) { quit(restart); }, [this] { registerDefaults(*settings_); }});
  commands_ = std::make_unique<AppCommands>(application_, *services_, *shell_, [this] { quit(false); });

  // 5. The capture item's title, then the global shortcuts.
  statusMenu_ = std::make_unique<StatusMenu>(G_ACTION_GROUP(application_));
  statusMenu_->setCaptureShortcutText(AppState(*settings_).captureShortcut().displayText());
  detectedText_.setChangedHandler([this] {
    if (statusMenu_) statusMenu_->setDetectedTexts(detectedText_.entries());
  });
  GlobalShortcuts& shortcuts = services_->startGlobalShortcuts(
      [app = application_] { g_action_group_activate_action(G_ACTION_GROUP(app), "edit", nullptr); },
      [app = application_] { g_action_group_activate_action(G_ACTION_GROUP(app), "copy", nullptr); });
  // A new capture shortcut shows in the menu item's title at once.
  shortcuts.setCaptureShortcutListener([this](const std::string& text) {
    if (statusMenu_) statusMenu_->setCaptureShortcutText(text);
  });
  // 6, 7. The status item, shown or not as the setting says, now and whenever it changes.
  showStatusItem();
  // 8. No window yet: the program starts as an accessory. The preferences window follows when
  // the start's command line turns out to be a plain start (ShellController::startedPlainly).
  if (settings_->readBool("settings.hide-dock-icon", true))
    ManagedViewController::logPolicy(ManagedViewController::Policy::accessory);
  // 9. The first editor prewarm.
  if (services_->canMakeEditors()) {
    services_->provider().resetFailures();
    services_->provider().schedulePrewarm(EditorWindowProvider::PREWARM_AT_LAUNCH_SECONDS);
  }
  PLOG_INFO("Pictova is running");
}

bool AppDelegate::checkScreenAccess() {
  permissions_ = std::make_unique<PermissionsWindow>();
  PLOG_INFO("screen capture through {}", session_.name());
  auto& workers = WorkerPool::shared();
  auto platform = makeCapturePlatform(session_, workers, permissions_.get());
  if (platform && platform->access().hasAccess()) return true;
  PLOG_WARNING("The screen cannot be read; start Pictova again once it can");
  if (platform) platform->access().showPermissionsWindow();
  return false;
}

void AppDelegate::showStatusItem() {
  statusItem_ = std::make_unique<StatusItem>(statusMenu_->menu(), iconResourceDirectory());
  statusItem_->setVisible(AppState(*settings_).showStatusIcon());
  statusIconSetting_ = settings_->observe("show-status-icon", [this](const std::string&) {
    const bool visible = AppState(*settings_).showStatusIcon();
    if (statusItem_ && visible != statusItem_->visible()) statusItem_->setVisible(visible);
  });
}

void AppDelegate::showPreferences() {
  if (!preferences_) {
    preferences_ = std::make_unique<PreferencesWindowController>(*settings_, GLibMainQueue::shared(),
                                                                 Autostart(Autostart::runningProgram()));
    if (GlobalShortcuts* shortcuts = services_->shortcuts()) {
      shortcutRows_ = std::make_unique<ShortcutPreferencesSection>(*settings_, *shortcuts);
      preferences_->setShortcutsSection(shortcutRows_->widget());
    }
    // Files dropped on the window open in editors, as files handed over by the desktop do.
    preferences_->setOpenFilesHandler([this](std::vector<std::string> paths) {
      if (services_) services_->handOff().openArguments(paths, "/");
    });
    preferences_->setVisibilityHandler([this](bool visible) {
      if (visible) {
        managedViews_->viewWillAppear();
      } else {
        managedViews_->viewWillDisappear();
      }
    });
    preferences_->setStartCaptureHandler([app = application_] {
      g_action_group_activate_action(G_ACTION_GROUP(app), "edit", nullptr);
    });
  }
  preferences_->showWindow();
}

void AppDelegate::quit(bool restart) {
  restartAfterQuit_ = restartAfterQuit_ || restart;
  g_application_quit(G_APPLICATION(application_));
}

void AppDelegate::applicationWillTerminate() {
  statusIconSetting_.disconnect();
  detectedText_.setChangedHandler(nullptr);
  // The icon leaves the tray first; editors, overlays and the capture go while the display is
  // still open.
  statusItem_.reset();
  statusMenu_.reset();
  commands_.reset();
  shell_.reset();
  services_.reset();
  permissions_.reset();
  // What we put on the clipboard stays there after we are gone, when a clipboard manager runs.
  SystemClipboard::storeBeforeQuit();
  if (settings_) settings_->flush();
  PrivateFolder::release();
  PLOG_INFO("Pictova quits");
}

}  // namespace pictova
