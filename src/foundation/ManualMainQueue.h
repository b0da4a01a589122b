#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

#include "foundation/MainQueue.h"

namespace pictova {

// A MainQueue with virtual time for tests: nothing runs until the test drains it or advances
// the clock. post() is safe from any thread; everything runs on the thread that drains.
class ManualMainQueue final : public MainQueue {
 public:
  void post(std::function<void()> task) override;
  TimerHandle postAfter(double seconds, std::function<void()> task) override;
  double uptime() const override { return now_; }

  // Runs posted tasks (and any they post) until none is left. Timers stay untouched.
  // Returns how many tasks ran.
  std::size_t runUntilIdle();
  // Moves the clock forward, running every timer that falls due, in order, and the tasks they post.
  void advance(double seconds);
  // Number of timers still scheduled.
  std::size_t pendingTimers() const { return timers_.size(); }

 private:
  using TimerKey = std::pair<double, std::uint64_t>;

  mutable std::mutex mutex_;
  std::vector<std::function<void()>> posted_;
  std::map<TimerKey, std::shared_ptr<TimerHandle::State>> timers_;
  std::uint64_t nextSequence_ = 0;
  double now_ = 1000.0;
};

}  // namespace pictova
