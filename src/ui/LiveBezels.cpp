#include "ui/LiveBezels.h"

#include <algorithm>

#include "ui/BezelWindow.h"

namespace pictova {

LiveBezels& LiveBezels::shared() {
  // Never destroyed: a bezel shown forever stays until the process ends, and windows are not
  // torn down after the display connection may be gone.
  static auto* bezels = new LiveBezels;
  return *bezels;
}

void LiveBezels::add(std::shared_ptr<BezelWindow> window) { windows_.push_back(std::move(window)); }

void LiveBezels::remove(const BezelWindow* window) {
  auto found = std::find_if(windows_.begin(), windows_.end(), [&](const auto& held) { return held.get() == window; });
  if (found == windows_.end()) return;
  // Out of the vector first: the window's destructor must not run while the vector changes.
  std::shared_ptr<BezelWindow> released = std::move(*found);
  windows_.erase(found);
}

}  // namespace pictova
