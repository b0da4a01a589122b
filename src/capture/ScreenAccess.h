#pragma once

#include <string>

namespace pictova {

// Whether the program may read the screen's pixels, and the window that explains what to do
// when it may not.
class ScreenAccess {
 public:
  virtual ~ScreenAccess() = default;
  virtual bool hasAccess() = 0;
  virtual void showPermissionsWindow() = 0;
};

}  // namespace pictova
