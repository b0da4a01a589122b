#include "app/AppDelegate.h"

#include <glib-unix.h>
#include <gtk/gtk.h>

#include <csignal>

#include "app/AppCommands.h"
#include "app/AppServices.h"
#include "app/EditorWindowFactory.h"
#include "app/EditorWindowProvider.h"
#include "app/SystemHandOff.h"
#include "foundation/GLibMainQueue.h"
#include "foundation/Log.h"
#include "foundation/PrivateFolder.h"
#include "foundation/SettingsDefaults.h"
#include "foundation/SettingsStore.h"
#include "foundation/WorkerPool.h"
#include "ui/SystemClipboard.h"

namespace pictova {
namespace {

gboolean quitOnSignal(gpointer application) {
  PLOG_INFO("Quitting on a termination signal");
  g_application_quit(G_APPLICATION(application));
  return G_SOURCE_CONTINUE;
}

}  // namespace

AppDelegate::AppDelegate() {
  application_ = gtk_application_new(kApplicationID, GApplicationFlags(G_APPLICATION_HANDLES_COMMAND_LINE |
                                                                        G_APPLICATION_HANDLES_OPEN));
  g_signal_connect(application_, "startup", G_CALLBACK(onStartup), this);
  g_signal_connect(application_, "shutdown", G_CALLBACK(onShutdown), this);
  g_signal_connect(application_, "command-line", G_CALLBACK(onCommandLine), this);
  g_signal_connect(application_, "open", G_CALLBACK(onOpen), this);
}

AppDelegate::~AppDelegate() {
  for (unsigned source : signalSources_)
    if (source) g_source_remove(source);
  commands_.reset();
  services_.reset();
  g_object_unref(application_);
}

int AppDelegate::run(int argc, char** argv) { return g_application_run(G_APPLICATION(application_), argc, argv); }

void AppDelegate::onStartup(GtkApplication*, AppDelegate* self) { self->applicationDidFinishLaunching(); }

void AppDelegate::onShutdown(GtkApplication*, AppDelegate* self) { self->applicationWillTerminate(); }

int AppDelegate::onCommandLine(GtkApplication*, GApplicationCommandLine* commandLine, AppDelegate* self) {
  // The primary instance hears both its own start and every later start.
  if (!self->commands_) return 0;
  return self->commands_->handleCommandLine(commandLine);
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
  log::setUp({log::defaultLogDirectory(), true});
  // Folders of our processes that have ended go; this process's own is made, empty.
  PrivateFolder::removeStale();
  PrivateFolder::path();
  auto& queue = GLibMainQueue::shared();
  auto& workers = WorkerPool::shared();
  settings_ = std::make_unique<SettingsStore>(SettingsStore::defaultFile(), queue, workers);
  registerDefaults(*settings_);
  EditorWindowContext context{application_, settings_.get(), &queue, &workers};
  services_ = std::make_unique<AppServices>(*settings_, queue, workers, makeEditorWindowFactory(context));
  commands_ = std::make_unique<AppCommands>(application_, *services_,
                                            [application = application_] { g_application_quit(G_APPLICATION(application)); });
  services_->startGlobalShortcuts(
      [app = application_] { g_action_group_activate_action(G_ACTION_GROUP(app), "edit", nullptr); },
      [app = application_] { g_action_group_activate_action(G_ACTION_GROUP(app), "copy", nullptr); });
  signalSources_[0] = g_unix_signal_add(SIGTERM, quitOnSignal, application_);
  signalSources_[1] = g_unix_signal_add(SIGINT, quitOnSignal, application_);
  // A tray program keeps running with no window open.
  g_application_hold(G_APPLICATION(application_));
  if (services_->canMakeEditors()) {
    services_->provider().resetFailures();
    services_->provider().schedulePrewarm(EditorWindowProvider::PREWARM_AT_LAUNCH_SECONDS);
  }
  PLOG_INFO("Pictova is running");
}

void AppDelegate::applicationWillTerminate() {
  // Editors, overlays and the capture go while the display is still open.
  commands_.reset();
  services_.reset();
  // What we put on the clipboard stays there after we are gone, when a clipboard manager runs.
  SystemClipboard::storeBeforeQuit();
  if (settings_) settings_->flush();
  PrivateFolder::release();
  PLOG_INFO("Pictova quits");
}

}  // namespace pictova
