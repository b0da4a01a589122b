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

// Makes the allocator give large blocks (a capture's pixels, its PNG, a snapshot) their own
// mappings, returned to the system as soon as they are freed. Left to itself, glibc raises that
// threshold to the largest block freed so far, and each worker thread's arena then keeps up to
// twice as much free memory on top that no trim returns: some 60 MB after a few captures. Call
// once at start, before any thread.
void returnLargeBlocksAtOnce();

}  // namespace pictova
