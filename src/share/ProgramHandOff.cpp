/*
 * Tries two routes in turn for one link: a synchronous ActivateAction call on the session bus,
 * then the desktop's default handler for the link's scheme. The second runs only when the first
 * fails, and the caller gets an error text only when both have failed, with both reasons in it.
 */
#include "share/ProgramHandOff.h"

#include <gio/gio.h>

namespace pictova::share {
namespace {

// The default D-Bus timeout, long enough for the program to start when the bus activates it.
constexpr int kCallTimeoutMs = -1;

bool activateAction(const std::string& link, std::string* error) {
  GError* failure = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &failure);
  if (!bus) {
    *error = std::string("no session bus: ") + failure->message;
    g_error_free(failure);
    return false;
  }
  GVariantBuilder parameter;
  // ActivateAction takes its parameters as an array of variants, so the single link string is
  // wrapped in one. Both builders are consumed by g_variant_new below, which is why neither is
  // cleared here.
  g_variant_builder_init(&parameter, G_VARIANT_TYPE("av"));
  g_variant_builder_add(&parameter, "v", g_variant_new_string(link.c_str()));
  GVariantBuilder platformData;
  g_variant_builder_init(&platformData, G_VARIANT_TYPE("a{sv}"));
  GVariant* reply = g_dbus_connection_call_sync(
      bus, ProgramHandOff::APPLICATION_ID, ProgramHandOff::OBJECT_PATH, "org.freedesktop.Application",
      "ActivateAction", g_variant_new("(sava{sv})", ProgramHandOff::ACTION, &parameter, &platformData), nullptr,
      G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, &failure);
  g_object_unref(bus);
  if (!reply) {
    *error = failure->message;
    g_error_free(failure);
    return false;
  }
  g_variant_unref(reply);
  return true;
}

bool launchDefaultHandler(const std::string& link, std::string* error) {
  GError* failure = nullptr;
  // Success means that a handler was launched, not that it opened the link.
  if (g_app_info_launch_default_for_uri(link.c_str(), nullptr, &failure)) return true;
  *error = failure->message;
  g_error_free(failure);
  return false;
}

}  // namespace

bool ProgramHandOff::send(const std::string& link, std::string* error) {
  // Kept local so that a bus failure followed by a successful launch leaves the caller's `error`
  // untouched.
  std::string busError;
  if (activateAction(link, &busError)) return true;
  std::string launchError;
  if (launchDefaultHandler(link, &launchError)) return true;
  *error = "the program cannot be reached (" + busError + "; " + launchError + ")";
  return false;
}

}  // namespace pictova::share
