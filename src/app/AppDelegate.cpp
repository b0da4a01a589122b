#include "app/AppDelegate.h"

#include <glib-unix.h>
#include <gtk/gtk.h>

#include <csignal>

#include "foundation/GLibMainQueue.h"
#include "foundation/Log.h"
#include "foundation/PrivateFolder.h"
#include "foundation/SettingsDefaults.h"
#include "foundation/SettingsStore.h"
#include "foundation/WorkerPool.h"

namespace pictova {
namespace {

gboolean quitOnSignal(gpointer application) {
  PLOG_INFO("Quitting on a termination signal");
  g_application_quit(G_APPLICATION(application));
  return G_SOURCE_CONTINUE;
}

}  // namespace

AppDelegate::AppDelegate() {
  application_ = gtk_application_new(kApplicationID, G_APPLICATION_HANDLES_COMMAND_LINE);
  g_signal_connect(application_, "startup", G_CALLBACK(onStartup), this);
  g_signal_connect(application_, "shutdown", G_CALLBACK(onShutdown), this);
  g_signal_connect(application_, "command-line", G_CALLBACK(onCommandLine), this);
}

AppDelegate::~AppDelegate() {
  for (unsigned source : signalSources_)
    if (source) g_source_remove(source);
  g_object_unref(application_);
}

int AppDelegate::run(int argc, char** argv) { return g_application_run(G_APPLICATION(application_), argc, argv); }

void AppDelegate::onStartup(GtkApplication*, AppDelegate* self) { self->applicationDidFinishLaunching(); }

void AppDelegate::onShutdown(GtkApplication*, AppDelegate* self) { self->applicationWillTerminate(); }

int AppDelegate::onCommandLine(GtkApplication*, GApplicationCommandLine* commandLine, AppDelegate*) {
  // The primary instance hears both its own start and every later start.
  if (g_application_command_line_get_is_remote(commandLine)) {
    int argc = 0;
    g_auto(GStrv) argv = g_application_command_line_get_arguments(commandLine, &argc);
    PLOG_INFO("Another start handed over {} argument(s)", argc > 0 ? argc - 1 : 0);
  }
  return 0;
}

void AppDelegate::applicationDidFinishLaunching() {
  log::setUp({log::defaultLogDirectory(), true});
  // Folders of our processes that have ended go; this process's own is made, empty.
  PrivateFolder::removeStale();
  PrivateFolder::path();
  settings_ = std::make_unique<SettingsStore>(SettingsStore::defaultFile(), GLibMainQueue::shared(), WorkerPool::shared());
  registerDefaults(*settings_);
  signalSources_[0] = g_unix_signal_add(SIGTERM, quitOnSignal, application_);
  signalSources_[1] = g_unix_signal_add(SIGINT, quitOnSignal, application_);
  // A tray program keeps running with no window open.
  g_application_hold(G_APPLICATION(application_));
  PLOG_INFO("Pictova is running");
}

void AppDelegate::applicationWillTerminate() {
  if (settings_) settings_->flush();
  PrivateFolder::release();
  PLOG_INFO("Pictova quits");
}

}  // namespace pictova
