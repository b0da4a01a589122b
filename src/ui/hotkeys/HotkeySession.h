#pragma once

#include <memory>
#include <string>

#include "ui/hotkeys/HotkeyBackend.h"

namespace pictova {

// What decides how this session's global shortcuts are held.
struct HotkeySession {
  enum class Backend { x11KeyGrabs, swayBindings, gnomeShortcuts, manual };

  bool wayland = false;        // WAYLAND_DISPLAY set, or XDG_SESSION_TYPE is "wayland"
  std::string swaySocket;      // a sway IPC socket that answers; empty when there is none
  std::string currentDesktop;  // XDG_CURRENT_DESKTOP, names separated by ':'
  bool gnomeSchemas = false;   // GNOME's custom shortcut schemas are installed

  // Looks at the environment (and asks sway's socket whether it answers).
  static HotkeySession fromEnvironment();
  // X11: the program's own key grabs, as always. Wayland: sway's bindings where its socket
  // answers, GNOME's custom shortcuts on GNOME with the schemas, otherwise nothing automatic.
  Backend choice() const;
};

// The backend of the session's choice. Desktop bindings run this program's own file; when it
// cannot be found, nothing automatic is offered.
std::unique_ptr<HotkeyBackend> makeHotkeyBackendForSession(const HotkeySession& session);

}  // namespace pictova
