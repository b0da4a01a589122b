#pragma once

#include "capture/wayland/WaylandScreenSource.h"

namespace pictova {

// The outputs' pixels through the wlroots screen copy protocol, over a connection made for each
// copy so that outputs added or rearranged since the last one are seen.
class ScreencopyScreenSource final : public WaylandScreenSource {
 public:
  // `displayName`: the compositor's socket name or path; WAYLAND_DISPLAY when empty.
  explicit ScreencopyScreenSource(std::string displayName = {}) : displayName_(std::move(displayName)) {}
  std::vector<WaylandScreenCopy> copyScreens(std::string* error) override;

 private:
  std::string displayName_;
};

}  // namespace pictova
