/*
 * Decides how the screen will be read and builds the capture platform for that decision. Two
 * probes try the compositor's screen copies and the desktop portal; each returns nothing when its
 * route works and the failure text when it does not. The chooser turns the environment and the
 * probes into a session or a problem sentence. The factory then maps the session's route to a
 * platform, handing the Wayland ones their probe as well.
 */
#include "app/DisplaySession.h"

#include <cstdlib>
#include <string_view>

#include "capture/portal/PortalScreenshot.h"
#include "capture/wayland/PortalScreenSource.h"
#include "capture/wayland/ScreencopyScreenSource.h"
#include "capture/wayland/SwayIpc.h"
#include "capture/wayland/SwayWindowLister.h"
#include "capture/wayland/WaylandCapturePlatform.h"
#include "capture/wayland/WaylandScreenGrabber.h"
#include "capture/x11/X11CapturePlatform.h"

namespace pictova {
namespace {

// An unset variable and an empty one both come back as an empty string, so an empty
// PICTOVA_BACKEND forces nothing and an empty WAYLAND_DISPLAY counts as no Wayland session. The
// null check matters because a std::string must not be built from a null pointer.
std::string environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// What keeps the compositor's screen copies from us, or nothing when they can be had.
std::optional<std::string> screencopyProblem() {
  std::string error;
  // The result is only tested here, not kept.
  if (WaylandScreenGrabber::connect({}, &error)) return std::nullopt;
  return error;
}

// Windows can be picked where the compositor tells where they are: sway's IPC.
std::unique_ptr<WaylandWindowLister> windowLister() {
  std::string error;
  if (SwayIpc::connect({}, &error)) return std::make_unique<SwayWindowLister>();
  return nullptr;
}

std::optional<std::string> portalProblem() {
  std::string error;
  if (PortalScreenshot::available(nullptr, &error)) return std::nullopt;
  return error;
}

}  // namespace

const char* DisplaySession::name() const {
  switch (route) {
    case CaptureRoute::X11:
      return "X11";
    case CaptureRoute::Wlroots:
      return "Wayland (compositor screen copies)";
    case CaptureRoute::Portal:
      return "Wayland (desktop portal)";
  }
  return "";
}

DisplaySessionChoice chooseDisplaySession() {
  const std::string forced = environment("PICTOVA_BACKEND");
  const bool wayland = !environment("WAYLAND_DISPLAY").empty();
  // Taken without a probe, and even when WAYLAND_DISPLAY is set.
  if (forced == "x11") return {DisplaySession{CaptureRoute::X11}, {}};
  if (forced == "wlroots") {
    // A forced route never falls back to another one: a failed probe ends the choice with its text
    // in the problem.
    if (auto problem = screencopyProblem())
      return {std::nullopt, "The compositor's screen copies cannot be used (" + *problem + ")."};
    return {DisplaySession{CaptureRoute::Wlroots}, {}};
  }
  if (forced == "portal") {
    if (auto problem = portalProblem()) return {std::nullopt, "The desktop portal cannot be used (" + *problem + ")."};
    return {DisplaySession{CaptureRoute::Portal}, {}};
  }
  // The comparison is exact, so "X11" in capitals ends here too.
  if (!forced.empty())
    return {std::nullopt, "PICTOVA_BACKEND is \"" + forced + "\"; it takes x11, wlroots or portal."};
  if (!wayland) return {DisplaySession{CaptureRoute::X11}, {}};
  // The order sets the preference: the portal is probed only after screen copies have failed.
  const auto screencopy = screencopyProblem();
  if (!screencopy) return {DisplaySession{CaptureRoute::Wlroots}, {}};
  const auto portal = portalProblem();
  if (!portal) return {DisplaySession{CaptureRoute::Portal}, {}};
  return {std::nullopt,
          "This Wayland desktop offers Pictova no way to copy the screen: neither the compositor's screen copies "
          "(wlr-screencopy) nor the desktop portal's Screenshot interface."};
}

std::unique_ptr<CapturePlatform> makeCapturePlatform(const DisplaySession& session, WorkerPool& workers,
                                                     PermissionsPresenter* permissions) {
  switch (session.route) {
    case CaptureRoute::X11:
      return std::make_unique<x11::X11CapturePlatform>(workers, permissions);
    case CaptureRoute::Wlroots:
      // The probe is passed as a function, not as its result, so the platform can ask again later.
      // The window lister is null when sway's IPC cannot be reached.
      return std::make_unique<WaylandCapturePlatform>(workers, std::make_unique<ScreencopyScreenSource>(),
                                                      screencopyProblem, windowLister(), permissions);
    case CaptureRoute::Portal:
      return std::make_unique<WaylandCapturePlatform>(workers, std::make_unique<PortalScreenSource>(), portalProblem,
                                                      windowLister(), permissions);
  }
  return nullptr;
}

}  // namespace pictova
