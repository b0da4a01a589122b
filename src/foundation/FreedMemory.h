#pragma once

#include "foundation/MainQueue.h"

namespace pictova {

// Gives the memory the program freed back to the system a moment after it asks, once for a burst
// of asks. The pictures of a capture (megabytes each, on worker threads) otherwise stay in the
// allocator's arenas: about 50 MB after a few editors. Main thread only.
class FreedMemory {
 public:
  static constexpr double DELAY_SECONDS = 2.0;

  explicit FreedMemory(MainQueue& queue) : queue_(queue) {}

  void returnSoon();
  bool pending() const { return timer_.pending(); }

 private:
  MainQueue& queue_;
  TimerHandle timer_;
};

}  // namespace pictova
