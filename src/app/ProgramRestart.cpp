#include "app/ProgramRestart.h"

#include <gio/gio.h>

#include <filesystem>
#include <string>

#include "foundation/ChildEnvironment.h"
#include "foundation/Log.h"

namespace pictova {
namespace {

// The binary of this process; /proc/self/exe itself when the file has been replaced meanwhile.
std::string ownBinary() {
  std::error_code ec;
  const auto target = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec || target.string().ends_with(" (deleted)")) return "/proc/self/exe";
  return target.string();
}

// The messages of one connection are handled in order: once this answer is back, the bus has
// handled the release the application sent before it.
void checkNameReleased(const char* busName) {
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (!bus) {
    PLOG_WARNING("restart: no session bus: {}", error->message);
    g_error_free(error);
    return;
  }
  GVariant* reply = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                "org.freedesktop.DBus", "GetNameOwner", g_variant_new("(s)", busName),
                                                G_VARIANT_TYPE("(s)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
  if (reply) {
    const gchar* owner = nullptr;
    g_variant_get(reply, "(&s)", &owner);
    const char* self = g_dbus_connection_get_unique_name(bus);
    if (self && g_strcmp0(owner, self) == 0)
      PLOG_WARNING("restart: {} is still ours; the new start may hand over to this process", busName);
    g_variant_unref(reply);
  } else {
    g_error_free(error);  // no owner: what we wait for
  }
  g_object_unref(bus);
}

}  // namespace

bool ProgramRestart::startAgain(const char* busName) {
  checkNameReleased(busName);
  const std::string binary = ownBinary();
  gchar* argv[] = {const_cast<gchar*>(binary.c_str()), nullptr};
  gchar** environment = child_environment::userEnvironment();
  GError* error = nullptr;
  const gboolean started = g_spawn_async(nullptr, argv, environment, G_SPAWN_DEFAULT, nullptr, nullptr, nullptr, &error);
  g_strfreev(environment);
  if (!started) {
    PLOG_ERROR("Failed to restart: {}", error->message);
    g_error_free(error);
    return false;
  }
  PLOG_INFO("Started {} again", binary);
  return true;
}

}  // namespace pictova
