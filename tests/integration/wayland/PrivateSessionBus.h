#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>

#include "capture/portal/GLibHandles.h"

typedef struct _GDBusConnection GDBusConnection;

namespace pictova::testing {

// A D-Bus session bus of the test's own (a dbus-daemon listening in `folder`), whose only
// activatable services are the files in `services` (none when empty), with a connection of the
// test's own to it. Stops the daemon when destroyed.
class PrivateSessionBus {
 public:
  PrivateSessionBus(const std::filesystem::path& folder, const std::filesystem::path& services = {});
  ~PrivateSessionBus();
  PrivateSessionBus(const PrivateSessionBus&) = delete;
  PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;

  bool ready() const { return connection_ != nullptr; }
  const std::string& error() const { return error_; }
  // For DBUS_SESSION_BUS_ADDRESS.
  const std::string& address() const { return address_; }
  GDBusConnection* connection() const { return connection_.get(); }
  // Whether someone owns the name, asking the bus itself.
  bool hasOwner(const std::string& name) const;

 private:
  std::string error_;
  std::string address_;
  pid_t daemon_ = -1;
  portal::ObjectPtr<GDBusConnection> connection_;
};

}  // namespace pictova::testing
