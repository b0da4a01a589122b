#pragma once

#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "NestedSway.h"
#include "PrivateSessionBus.h"

namespace pictova::testing {

// The desktop portal of a wlroots session, on top of a running NestedSway: a private session
// bus with pipewire, the permission store, the wlroots portal (Screenshot), the GTK portal (the
// Access dialogs the portal needs before it offers Screenshot) and xdg-desktop-portal itself,
// all with a runtime folder of their own and the compositor's socket by its path. The services
// run as the test's own user (root, while sway runs as another): the socket's path is all they
// need. Nothing is granted in the permission store first: the portal answers a non-interactive
// request of a program outside a sandbox without asking (even with a "no" stored for it).
// Every start waits for its name on the bus (or its socket) with a deadline; everything started
// is stopped when the stack is destroyed.
class PortalStack {
 public:
  // Without Access the portal knows of no Access backend at all (only the wlroots one), and
  // offers no Screenshot then.
  enum class Backends { withAccess, withoutAccess };
  explicit PortalStack(const NestedSway& sway, Backends backends = Backends::withAccess);
  ~PortalStack();
  PortalStack(const PortalStack&) = delete;
  PortalStack& operator=(const PortalStack&) = delete;

  bool ready() const { return ready_; }
  const std::string& error() const { return error_; }
  // A connection of the test's own to the portal's bus.
  GDBusConnection* bus() const { return bus_ ? bus_->connection() : nullptr; }
  // The bus's address, for further connections.
  std::string address() const { return bus_ ? bus_->address() : std::string(); }

 private:
  bool start(const NestedSway& sway, Backends backends);
  // Starts the program with the stack's environment and waits until it owns `name`.
  bool startService(const std::vector<std::string>& argv, const std::string& name);

  std::string error_;
  bool ready_ = false;
  std::filesystem::path folder_;
  std::vector<std::string> environment_;
  std::unique_ptr<PrivateSessionBus> bus_;
  std::vector<pid_t> services_;  // in the order started
};

}  // namespace pictova::testing
