#pragma once

#include <string>

#include "capture/wayland/WaylandWindowLister.h"

namespace pictova {

// The windows sway shows, from its IPC tree: the views of each output's visible workspace,
// floating ones (topmost first) before tiled ones, with their borders and title bars.
class SwayWindowLister final : public WaylandWindowLister {
 public:
  // `socketPath`: sway's IPC socket; SWAYSOCK when empty.
  explicit SwayWindowLister(std::string socketPath = {}) : socketPath_(std::move(socketPath)) {}
  std::optional<std::vector<WaylandWindow>> listWindows(std::string* error) override;

  // The windows in a GET_TREE reply; none when it is not a tree sway would send.
  static std::optional<std::vector<WaylandWindow>> parseTree(const std::string& json, std::string* error);

 private:
  std::string socketPath_;
};

}  // namespace pictova
