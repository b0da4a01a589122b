/*
 * Works out how this session can hold global shortcuts and builds the backend for it. Facts are
 * gathered first, from environment variables, a sway socket and the installed GNOME schemas; the
 * choice is then made from those stored facts alone, so a session filled in by hand gives the same
 * answer. Building the backend can still fall back to the manual one when the program's own
 * command cannot be found.
 */
#include "ui/hotkeys/HotkeySession.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "capture/wayland/SwayIpc.h"
#include "foundation/Log.h"
#include "ui/hotkeys/GnomeKeybindingHotkeyBackend.h"
#include "ui/hotkeys/KeybinderHotkeyBackend.h"
#include "ui/hotkeys/ManualHotkeyBackend.h"
#include "ui/hotkeys/SwayBindingHotkeyBackend.h"
#include "ui/hotkeys/SwayKeyBinding.h"

namespace pictova {
namespace {

// An unset variable and one set to nothing both come back as an empty string, so callers test only
// for empty.
std::string environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// A socket file alone proves nothing, so both the connection and a version request must succeed.
bool answers(const std::string& socket) {
  std::string error;
  auto ipc = SwayIpc::connect(socket, &error);
  if (ipc && ipc->request(SwayIpc::MessageType::GetVersion, "", &error, SwayKeyBinding::kIpcSeconds)) return true;
  PLOG_INFO("no sway answers on {}: {}", socket, error);
  return false;
}

// SWAYSOCK, or else a socket sway made for this user in the runtime folder
// (sway-ipc.<uid>.<pid>.sock); the first that answers.
std::string findSwaySocket() {
  const std::string named = environment("SWAYSOCK");
  // A SWAYSOCK that is set settles the matter: if it does not answer, the runtime folder is not
  // searched.
  if (!named.empty()) return answers(named) ? named : "";
  const std::string runtime = environment("XDG_RUNTIME_DIR");
  if (runtime.empty()) return {};
  // For uid 1000 the prefix is "sway-ipc.1000."; the closing dot keeps uid 100 from matching the
  // sockets of uid 1000.
  const std::string prefix = "sway-ipc." + std::to_string(getuid()) + ".";
  std::error_code failed;
  // With the error code, a folder that cannot be opened gives an empty range instead of an
  // exception.
  for (const auto& entry : std::filesystem::directory_iterator(runtime, failed)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind(prefix, 0) != 0 || entry.path().extension() != ".sock") continue;
    if (answers(entry.path().string())) return entry.path().string();
  }
  return {};
}

}  // namespace

HotkeySession HotkeySession::fromEnvironment() {
  HotkeySession session;
  session.wayland = !environment("WAYLAND_DISPLAY").empty() || environment("XDG_SESSION_TYPE") == "wayland";
  // On X11 the other fields keep their defaults, and sway is not asked; choice() looks at none of
  // them there.
  if (!session.wayland) return session;
  session.swaySocket = findSwaySocket();
  session.currentDesktop = environment("XDG_CURRENT_DESKTOP");
  session.gnomeSchemas = GnomeKeybindingHotkeyBackend::available();
  return session;
}

HotkeySession::Backend HotkeySession::choice() const {
  if (!wayland) return Backend::x11KeyGrabs;
  // An answering sway socket wins over whatever XDG_CURRENT_DESKTOP names.
  if (!swaySocket.empty()) return Backend::swayBindings;
  std::istringstream names(currentDesktop);
  // Whole names are compared: "ubuntu:GNOME" splits into "ubuntu" and "GNOME" and matches, while
  // "GNOME-Classic" alone does not.
  for (std::string name; std::getline(names, name, ':');)
    if (name == "GNOME" && gnomeSchemas) return Backend::gnomeShortcuts;
  return Backend::manual;
}

std::unique_ptr<HotkeyBackend> makeHotkeyBackendForSession(const HotkeySession& session) {
  const HotkeySession::Backend choice = session.choice();
  if (choice == HotkeySession::Backend::x11KeyGrabs) return std::make_unique<KeybinderHotkeyBackend>();
  if (choice == HotkeySession::Backend::manual) {
    PLOG_INFO("global shortcuts: no way known to bind keys on this Wayland desktop");
    return std::make_unique<ManualHotkeyBackend>();
  }
  // Both remaining choices have the desktop start this program, so neither works without a command
  // for it.
  std::string error;
  auto program = DesktopCommand::ownProgram(&error);
  if (!program) {
    PLOG_WARNING("global shortcuts cannot name this program for the desktop: {}", error);
    return std::make_unique<ManualHotkeyBackend>();
  }
  if (choice == HotkeySession::Backend::swayBindings) {
    PLOG_INFO("global shortcuts: sway key bindings over {}", session.swaySocket);
    return std::make_unique<SwayBindingHotkeyBackend>(session.swaySocket, std::move(*program));
  }
  PLOG_INFO("global shortcuts: GNOME custom keyboard shortcuts");
  return std::make_unique<GnomeKeybindingHotkeyBackend>(std::move(*program));
}

}  // namespace pictova
