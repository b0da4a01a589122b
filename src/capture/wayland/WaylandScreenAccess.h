#pragma once

#include <functional>
#include <optional>
#include <string>

#include "capture/PermissionsPresenter.h"
#include "capture/ScreenAccess.h"

namespace pictova {

// Screen access on Wayland: granted while the way this session copies the screen (the
// compositor's screen copies, the desktop portal) answers. The probe says what is missing, in a
// sentence, or nothing when the screen can be copied.
class WaylandScreenAccess final : public ScreenAccess {
 public:
  using Probe = std::function<std::optional<std::string>()>;
  WaylandScreenAccess(Probe probe, PermissionsPresenter* presenter) : probe_(std::move(probe)), presenter_(presenter) {}

  bool hasAccess() override;
  void showPermissionsWindow() override;
  // The last check's missing part; none while granted.
  const std::optional<std::string>& lastProblem() const { return lastProblem_; }

 private:
  Probe probe_;
  PermissionsPresenter* presenter_;
  std::optional<std::string> lastProblem_;
};

// The permissions window's text for what is missing on a Wayland session.
std::string waylandPermissionsText(const std::string& missing);

}  // namespace pictova
