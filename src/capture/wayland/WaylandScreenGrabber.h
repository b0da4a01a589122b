#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "image/PixelBuffer.h"

namespace pictova {

// One output of the Wayland session: its name, where it lies in the compositor's logical layout,
// and how many pixels it has.
struct WaylandOutput {
  std::string name;
  int x = 0;
  int y = 0;
  int logicalWidth = 0;
  int logicalHeight = 0;
  int pixelWidth = 0;
  int pixelHeight = 0;
  int scale = 1;
};

// A connection to the session's Wayland compositor that copies what its outputs show, at their
// native pixels, through the wlroots screen copy protocol (sway, Hyprland, river, labwc and other
// wlroots compositors). The calls block until the compositor answers (five seconds at most):
// use it off the main thread.
class WaylandScreenGrabber {
 public:
  // Connects to the compositor named (a socket name or path; WAYLAND_DISPLAY when empty). None,
  // with the reason in `error`, when there is none or it offers no screen copies.
  static std::unique_ptr<WaylandScreenGrabber> connect(const std::string& displayName, std::string* error);
  ~WaylandScreenGrabber();
  WaylandScreenGrabber(const WaylandScreenGrabber&) = delete;
  WaylandScreenGrabber& operator=(const WaylandScreenGrabber&) = delete;

  const std::vector<WaylandOutput>& outputs() const;

  // What the output shows, without the pointer, opaque; none, with the reason, when the copy fails.
  std::optional<PixelBuffer> grab(std::size_t output, std::string* error);

  struct Connection;  // the compositor's objects, in the .cpp

 private:
  explicit WaylandScreenGrabber(std::unique_ptr<Connection> connection);
  std::unique_ptr<Connection> connection_;
};

}  // namespace pictova
