#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>

namespace pictova::testing {

// A wlroots compositor of the test's own: sway nested in a private Xvfb (its X11 backend with the
// pixman renderer), its one output "X11-1" at the scale given, showing a picture as its background
// (one whose top-left and bottom-right pixels differ: that is how it knows the picture is shown).
// Sway refuses to run as root, so a root test runs it as the unprivileged user "pictova-test"
// (made when missing); the test itself talks to it as it is, by the socket's path. Stops everything it started when destroyed.
class NestedSway {
 public:
  // `extraConfig`: more lines for sway's configuration (key bindings of the test's own).
  // `secondScale`, when above zero, adds an output "X11-2" of the same size to the right of the
  // first, at that scale; the X display is then twice as wide, the second output's window on its
  // right half.
  NestedSway(int width, int height, const std::filesystem::path& background, double scale = 1,
             const std::string& extraConfig = {}, double secondScale = 0);
  ~NestedSway();
  NestedSway(const NestedSway&) = delete;
  NestedSway& operator=(const NestedSway&) = delete;

  bool ready() const { return ready_; }
  const std::string& error() const { return error_; }
  // The compositor's socket, for WAYLAND_DISPLAY or wl_display_connect.
  const std::string& socket() const { return socket_; }
  // Sway's IPC socket (what SWAYSOCK names in its session), for SwayIpc or swaymsg -s.
  const std::string& ipcSocket() const { return ipcSocket_; }
  // The X display sway is nested in (":N"); xdotool there reaches sway's seat.
  const std::string& xDisplay() const { return xDisplay_; }
  // The user sway runs as: a test's command that sway runs must be able to write where it is
  // asked to. Empty when sway runs as the test's own user.
  static const char* user();
  // Presses keys ("ctrl+alt+super+4") with xdotool on the X display, which reach sway's seat;
  // true when xdotool did.
  bool pressKeys(const std::string& keys) const;
  // Runs a shell command with WAYLAND_DISPLAY set to the compositor; returns its exit status.
  int run(const std::string& command) const;

 private:
  bool start(int width, int height, const std::filesystem::path& background, double scale,
             const std::string& extraConfig, double secondScale);

  std::string error_;
  bool ready_ = false;
  std::filesystem::path runtime_;
  std::string socket_;
  std::string ipcSocket_;
  std::string xDisplay_;
  pid_t xserver_ = -1;
  pid_t sway_ = -1;
};

}  // namespace pictova::testing
