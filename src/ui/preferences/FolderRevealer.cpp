/*
 * Tries the file manager over D-Bus first and falls back to the default handler when there is no
 * bus or the call fails. Both steps are asynchronous and finish in callbacks, which need a running
 * main loop. The URI travels along as a heap string with a single owner: it is released into each
 * call and taken back by that call's callback, which frees it or passes it on.
 */
#include "ui/preferences/FolderRevealer.h"

#include <gio/gio.h>

#include <memory>
#include <string>

#include "foundation/ChildEnvironment.h"
#include "foundation/Log.h"
#include "ui/GObjectPtr.h"

namespace pictova {
namespace {

void launched(GObject*, GAsyncResult* result, gpointer data) {
  // Takes back the string released in launchDefault, so it is freed on success and failure alike.
  std::unique_ptr<std::string> uri(static_cast<std::string*>(data));
  GError* error = nullptr;
  if (!g_app_info_launch_default_for_uri_finish(result, &error)) {
    PLOG_WARNING("Cannot show the folder {}: {}", log::quoted(*uri), error->message);
    g_error_free(error);
  }
}

// Opens the folder with the desktop's default handler, in the user's own environment.
void launchDefault(const std::string& target, std::unique_ptr<std::string> uri) {
  // The launch keeps its own reference to the context while it runs.
  const GObjectPtr<GAppLaunchContext> context(child_environment::userLaunchContext());
  g_app_info_launch_default_for_uri_async(target.c_str(), context.get(), nullptr, launched, uri.release());
}

void shown(GObject* bus, GAsyncResult* result, gpointer data) {
  std::unique_ptr<std::string> uri(static_cast<std::string*>(data));
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, &error);
  // Any reply means the call was accepted; its contents are not needed.
  if (reply) {
    g_variant_unref(reply);
    return;
  }
  PLOG_DEBUG("No file manager on the bus ({}); opening {} with its default handler", error->message,
             log::quoted(*uri));
  g_error_free(error);
  // The copy gives the launch a string that lasts until this function returns, whoever owns uri by
  // then.
  const std::string target = *uri;
  launchDefault(target, std::move(uri));
}

}  // namespace

void revealFolder(const std::filesystem::path& folder) {
  gchar* raw = g_filename_to_uri(folder.c_str(), nullptr, nullptr);
  if (!raw) {
    PLOG_WARNING("Cannot show the folder {}: not a valid path", log::quoted(folder.string()));
    return;
  }
  auto uri = std::make_unique<std::string>(raw);
  g_free(raw);
  GError* error = nullptr;
  // The connection itself is fetched synchronously, so the first use may wait for it.
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (!bus) {
    PLOG_DEBUG("No session bus ({}); opening {} with its default handler", error->message, log::quoted(*uri));
    g_error_free(error);
    const std::string target = *uri;
    launchDefault(target, std::move(uri));
    return;
  }
  // The array ends in null, as the ^as format requires. It is filled before uri is released below,
  // and the variant copies the strings.
  const gchar* uris[] = {uri->c_str(), nullptr};
  // The call waits at most 5000 milliseconds; after that shown() gets an error and opens the
  // default handler.
  g_dbus_connection_call(bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                         "org.freedesktop.FileManager1", "ShowFolders", g_variant_new("(^ass)", uris, ""), nullptr,
                         G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, shown, uri.release());
  // The pending call holds its own reference to the connection.
  g_object_unref(bus);
}

}  // namespace pictova
