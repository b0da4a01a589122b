/*
 * Makes sure the folder exists, turns its path into a URI and asks the file manager over the
 * session bus to show it, without waiting for the answer. The default application is the fallback,
 * used at once when there is no bus and from onShown when the call fails. The request's data
 * belongs to the pending call and not to the FolderRevealer, so an answer can come after the
 * object is gone.
 */
#include "app/FolderRevealer.h"

#include <gio/gio.h>

#include <string>

#include "foundation/ChildEnvironment.h"
#include "foundation/Log.h"

namespace pictova {
namespace {

// What a ShowFolders call needs to fall back on; freed by its answer.
struct PendingReveal {
  // A copy, because the string made in reveal is freed when that method returns, before the answer
  // arrives.
  std::string uri;
};

void openWithDefaultApplication(const std::string& uri) {
  GError* error = nullptr;
  const GObjectPtr<GAppLaunchContext> context(child_environment::userLaunchContext());
  if (!g_app_info_launch_default_for_uri(uri.c_str(), context.get(), &error)) {
    PLOG_WARNING("Cannot show {}: {}", uri, error->message);
    g_error_free(error);
    return;
  }
  PLOG_INFO("Opened {} with the default application", uri);
}

}  // namespace

FolderRevealer::FolderRevealer() : cancellable_(g_cancellable_new()) {}

// Cancelling does not drop the callback: onShown still runs with a cancelled error, frees its data
// and touches no member.
FolderRevealer::~FolderRevealer() { g_cancellable_cancel(cancellable_.get()); }

bool FolderRevealer::reveal(const std::filesystem::path& folder) {
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec || !std::filesystem::is_directory(folder)) {
    PLOG_DEBUG("Fail to save to history: {}", ec ? ec.message() : folder.string() + " is not a folder");
    return false;
  }
  GCharPtr uri(g_filename_to_uri(folder.c_str(), nullptr, nullptr));
  if (!uri) {
    PLOG_WARNING("Cannot show {}: not an absolute path", log::quoted(folder.string()));
    return false;
  }
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (!bus) {
    PLOG_INFO("No session bus ({}); opening {} directly", error->message, uri.get());
    g_error_free(error);
    openWithDefaultApplication(uri.get());
    // True although the launch may have failed: the result speaks for the folder, and a failed
    // launch is only logged.
    return true;
  }
  const gchar* uris[] = {uri.get(), nullptr};
  // After 10000 ms without a reply the call fails, and onShown falls back to the default
  // application.
  g_dbus_connection_call(bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                         "org.freedesktop.FileManager1", "ShowFolders", g_variant_new("(^ass)", uris, ""), nullptr,
                         G_DBUS_CALL_FLAGS_NONE, 10000, cancellable_.get(),
                         reinterpret_cast<GAsyncReadyCallback>(onShown), new PendingReveal{uri.get()});
  // Gives back only the reference from g_bus_get_sync; the pending call holds its own.
  g_object_unref(bus);
  return true;
}

void FolderRevealer::onShown(void* source, void* result, void* data) {
  std::unique_ptr<PendingReveal> pending(static_cast<PendingReveal*>(data));
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), G_ASYNC_RESULT(result), &error);
  if (reply) {
    g_variant_unref(reply);
    PLOG_INFO("The file manager shows {}", pending->uri);
    return;
  }
  // Read before the error is freed. Cancelled means the revealer is gone, so nothing is opened any
  // more.
  const bool cancelled = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
  if (!cancelled) PLOG_INFO("No file manager on the session bus ({}); opening {} directly", error->message, pending->uri);
  g_error_free(error);
  if (!cancelled) openWithDefaultApplication(pending->uri);
}

}  // namespace pictova
