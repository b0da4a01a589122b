#pragma once

#include <string>

namespace pictova {

// Where the user learns that the screen cannot be captured, why, and what to do about it. The
// program shows a window; the capture side only knows this interface.
class PermissionsPresenter {
 public:
  virtual ~PermissionsPresenter() = default;
  // Shows the explanation in front, replacing whatever an earlier call showed.
  virtual void showPermissions(const std::string& explanation) = 0;
};

}  // namespace pictova
