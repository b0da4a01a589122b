#pragma once

#include <memory>
#include <optional>
#include <string>

namespace pictova {

class CapturePlatform;
class PermissionsPresenter;
class WorkerPool;

// How this session's screen is read: X11 (Xorg, or Xwayland when asked for), a wlroots
// compositor's screen copies, or the desktop portal.
enum class CaptureRoute { X11, Wlroots, Portal };

struct DisplaySession {
  CaptureRoute route = CaptureRoute::X11;
  // The GDK backend the program's windows use: "x11" or "wayland".
  const char* gdkBackend() const { return route == CaptureRoute::X11 ? "x11" : "wayland"; }
  const char* name() const;
};

// The session chosen, or what is missing (one sentence) when a Wayland desktop offers no way to
// copy its screen.
struct DisplaySessionChoice {
  std::optional<DisplaySession> session;
  std::string problem;
};

// Chooses from the environment at start: PICTOVA_BACKEND ("x11", "wlroots" or "portal") forces a
// route; otherwise a session with WAYLAND_DISPLAY uses its compositor's screen copies where it
// offers them, else the portal, and a session without it uses X11.
DisplaySessionChoice chooseDisplaySession();

// The capture parts of the chosen route. Main thread, after GTK is initialised with the session's
// backend. `permissions` (may be null) shows what is missing when the screen cannot be read.
std::unique_ptr<CapturePlatform> makeCapturePlatform(const DisplaySession& session, WorkerPool& workers,
                                                     PermissionsPresenter* permissions = nullptr);

}  // namespace pictova
