/*
 * Starts a dbus-daemon on a configuration written into the caller's folder, learns its address
 * through a pipe and opens one client connection to it. The constructor does this in order and
 * stops at the first failure with a text in error_, so readiness comes down to having a
 * connection. hasOwner() asks the daemon over that same connection.
 */
#include "PrivateSessionBus.h"

#include <poll.h>
#include <unistd.h>

#include <fstream>

#include <gio/gio.h>

#include "support/TestProcesses.h"

namespace pictova::testing {

PrivateSessionBus::PrivateSessionBus(const std::filesystem::path& folder, const std::filesystem::path& services) {
  const auto config = folder / "session-bus.conf";
  {
    // The inner scope closes the stream, so the whole file is on disk before the daemon reads it.
    std::ofstream out(config);
    out << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
           " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
           "<busconfig>\n  <type>session</type>\n"
           "  <listen>unix:dir="
        << folder.string() << "</listen>\n  <auth>EXTERNAL</auth>\n";
    if (!services.empty()) out << "  <servicedir>" << services.string() << "</servicedir>\n";
    out << "  <policy context=\"default\">\n    <allow send_destination=\"*\"/>\n"
           "    <allow receive_sender=\"*\"/>\n    <allow own=\"*\"/>\n  </policy>\n</busconfig>\n";
  }
  int addressPipe[2] = {-1, -1};
  if (pipe(addressPipe) != 0) {
    error_ = "no pipe for the bus address";
    return;
  }
  daemon_ = spawnTiedToTest({"dbus-daemon", "--nofork", "--config-file=" + config.string(),
                             "--print-address=" + std::to_string(addressPipe[1])},
                            addressPipe[1]);
  // With this copy of the write end left open, a daemon that died early would give no end of file,
  // and the loop below would wait out its timeout.
  close(addressPipe[1]);
  // The daemon prints its address once it listens; ten seconds at most.
  pollfd readable{addressPipe[0], POLLIN, 0};
  char c = 0;
  while (poll(&readable, 1, 10000) > 0 && read(addressPipe[0], &c, 1) == 1 && c != '\n') address_ += c;
  close(addressPipe[0]);
  if (daemon_ <= 0 || address_.empty()) {
    error_ = "dbus-daemon did not come up";
    return;
  }
  GError* raw = nullptr;
  connection_.reset(g_dbus_connection_new_for_address_sync(
      address_.c_str(),
      GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                           G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &raw));
  const portal::ErrorPtr failure(raw);
  if (!connection_) error_ = std::string("cannot connect to the private bus: ") + (failure ? failure->message : "?");
}

PrivateSessionBus::~PrivateSessionBus() {
  // The connection goes first, while the daemon is still there to take the close.
  if (connection_) g_dbus_connection_close_sync(connection_.get(), nullptr, nullptr);
  connection_.reset();
  stopChild(daemon_);
}

bool PrivateSessionBus::hasOwner(const std::string& name) const {
  if (!connection_) return false;
  // A failed call or one past two seconds gives no reply and counts as not owned, so a caller that
  // polls simply asks again.
  const portal::VariantPtr reply(g_dbus_connection_call_sync(
      connection_.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
      g_variant_new("(s)", name.c_str()), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr));
  gboolean owned = FALSE;
  if (reply) g_variant_get(reply.get(), "(b)", &owned);
  return owned;
}

}  // namespace pictova::testing
