#include "PortalStack.h"

#include <sys/stat.h>
#include <unistd.h>

#include "support/TestProcesses.h"

namespace pictova::testing {

namespace {

constexpr double kStartSeconds = 15.0;
const std::filesystem::path kPortalsFolder = "/usr/share/xdg-desktop-portal/portals";

}  // namespace

PortalStack::PortalStack(const NestedSway& sway, Backends backends) { ready_ = start(sway, backends); }

PortalStack::~PortalStack() {
  for (auto service = services_.rbegin(); service != services_.rend(); ++service) stopChild(*service);
  bus_.reset();
  std::error_code ignored;
  if (!folder_.empty()) std::filesystem::remove_all(folder_, ignored);
}

bool PortalStack::start(const NestedSway& sway, Backends backends) {
  if (!sway.ready()) return (error_ = "the compositor is not running").empty();
  char folder[] = "/tmp/pictova-portal.XXXXXX";
  if (!mkdtemp(folder)) return (error_ = "no folder for the portal").empty();
  folder_ = folder;
  const auto runtime = folder_ / "run";
  std::filesystem::create_directory(runtime);
  chmod(runtime.c_str(), 0700);

  // No activatable services: each one is started here, so that each is stopped here too.
  bus_ = std::make_unique<PrivateSessionBus>(folder_);
  if (!bus_->ready()) return (error_ = bus_->error()).empty();

  // sway picks the wlroots portal for Screenshot, gnome the GTK one for Access. The services run
  // as this process's user and reach the compositor (another user's) by its socket's path.
  environment_ = {"env",
                  "-u",
                  "DISPLAY",
                  "DBUS_SESSION_BUS_ADDRESS=" + bus_->address(),
                  "XDG_RUNTIME_DIR=" + runtime.string(),
                  "WAYLAND_DISPLAY=" + sway.socket(),
                  "XDG_CURRENT_DESKTOP=sway:gnome",
                  "XDG_SESSION_TYPE=wayland",
                  "GDK_BACKEND=wayland",
                  "NO_AT_BRIDGE=1",
                  "GTK_A11Y=none"};
  if (backends == Backends::withoutAccess) {
    // The portal reads which backends there are from this folder: only the wlroots one.
    const auto portals = folder_ / "portals";
    std::filesystem::create_directory(portals);
    std::error_code copied;
    std::filesystem::copy_file(kPortalsFolder / "wlr.portal", portals / "wlr.portal", copied);
    if (copied) return (error_ = "cannot copy the wlroots portal's description").empty();
    environment_.push_back("XDG_DESKTOP_PORTAL_DIR=" + portals.string());
  }

  // The wlroots portal hands screen casts to pipewire and will not start without it.
  std::vector<std::string> pipewire = environment_;
  pipewire.push_back("pipewire");
  const pid_t pipewireServer = spawnTiedToTest(pipewire);
  if (pipewireServer < 0) return (error_ = "cannot start pipewire").empty();
  services_.push_back(pipewireServer);
  if (!pollUntil([&] { return std::filesystem::exists(runtime / "pipewire-0"); }, kStartSeconds))
    return (error_ = "pipewire did not come up").empty();

  // The GTK backend shows the portal's Access dialogs; a non-interactive grab of a program outside
  // a sandbox asks nothing, but the portal offers Screenshot only where an Access backend is
  // described (its .portal file).
  return startService({"/usr/libexec/xdg-permission-store"}, "org.freedesktop.impl.portal.PermissionStore") &&
         startService({"/usr/libexec/xdg-desktop-portal-wlr"}, "org.freedesktop.impl.portal.desktop.wlr") &&
         (backends == Backends::withoutAccess ||
          startService({"/usr/libexec/xdg-desktop-portal-gtk"}, "org.freedesktop.impl.portal.desktop.gtk")) &&
         startService({"/usr/libexec/xdg-desktop-portal"}, "org.freedesktop.portal.Desktop");
}

bool PortalStack::startService(const std::vector<std::string>& argv, const std::string& name) {
  std::vector<std::string> command = environment_;
  command.insert(command.end(), argv.begin(), argv.end());
  const pid_t service = spawnTiedToTest(command);
  if (service < 0) return (error_ = "cannot start " + argv.front()).empty();
  services_.push_back(service);
  if (!pollUntil([&] { return bus_->hasOwner(name); }, kStartSeconds))
    return (error_ = argv.front() + " did not take " + name + " on the bus").empty();
  return true;
}

}  // namespace pictova::testing
