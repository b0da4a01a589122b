#pragma once

#include <cstddef>
#include <memory>
#include <vector>

namespace pictova {

class BezelWindow;

// Holds every bezel window from its showing until its fade-out is over, so that a bezel needs
// no owner. Main thread only.
class LiveBezels {
 public:
  // The process-wide set; it lives until the process ends, with any bezel shown forever.
  static LiveBezels& shared();

  void add(std::shared_ptr<BezelWindow> window);
  // Drops the set's reference; the window goes when nobody else holds it.
  void remove(const BezelWindow* window);
  std::size_t count() const { return windows_.size(); }

 private:
  std::vector<std::shared_ptr<BezelWindow>> windows_;
};

}  // namespace pictova
