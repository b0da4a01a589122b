#pragma once

#include <memory>
#include <vector>

#include "capture/SelectionOverlay.h"
#include "foundation/MainQueue.h"
#include "foundation/WeakGuard.h"

namespace pictova {

// Closed overlay windows and their views live until the next turn of the main queue, because a
// view's report arrives from inside its window's event handling.
template <typename View>
class RetiredOverlays {
 public:
  // Closes the windows and takes them and the views over; both vectors are left empty.
  void retire(std::vector<std::unique_ptr<SelectionOverlayWindow>>& windows,
              std::vector<std::unique_ptr<View>>& views, MainQueue& queue) {
    for (auto& window : windows) window->close();
    for (auto& window : windows) windows_.push_back(std::move(window));
    for (auto& view : views) views_.push_back(std::move(view));
    windows.clear();
    views.clear();
    if (windows_.empty() && views_.empty()) return;
    queue.post(guard_.wrap([this] {
      windows_.clear();
      views_.clear();
    }));
  }

 private:
  std::vector<std::unique_ptr<SelectionOverlayWindow>> windows_;
  std::vector<std::unique_ptr<View>> views_;
  WeakGuard guard_;
};

}  // namespace pictova
