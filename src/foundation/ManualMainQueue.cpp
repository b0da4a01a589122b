/*
 * Runs posted tasks and timers on the draining thread against a virtual clock, which moves only in
 * advance().
 */
#include "foundation/ManualMainQueue.h"

namespace pictova {

void ManualMainQueue::post(std::function<void()> task) {
  std::lock_guard lock(mutex_);
  posted_.push_back(std::move(task));
}

TimerHandle ManualMainQueue::postAfter(double seconds, std::function<void()> task) {
  auto state = std::make_shared<TimerHandle::State>();
  state->task = std::move(task);
  // Timers due at the same time run in the order they were scheduled, thanks to the sequence
  // number.
  const TimerKey key{now_ + (seconds > 0 ? seconds : 0), nextSequence_++};
  timers_.emplace(key, state);
  state->unschedule = [this, key] { timers_.erase(key); };
  return TimerHandle(std::move(state));
}

std::size_t ManualMainQueue::runUntilIdle() {
  std::size_t ran = 0;
  for (;;) {
    std::vector<std::function<void()>> batch;
    {
      std::lock_guard lock(mutex_);
      // Taking the whole batch frees the lock before tasks run, so a task can post more without
      // deadlock.
      batch.swap(posted_);
    }
    if (batch.empty()) return ran;
    for (auto& task : batch) {
      task();
      ++ran;
    }
  }
}

void ManualMainQueue::advance(double seconds) {
  const double target = now_ + seconds;
  runUntilIdle();
  while (!timers_.empty() && timers_.begin()->first.first <= target) {
    auto node = timers_.extract(timers_.begin());
    now_ = node.key().first;
    auto state = node.mapped();
    // Marked done before it runs, so the task sees its handle as not pending and cancelling there
    // does nothing.
    state->done = true;
    state->unschedule = nullptr;
    auto task = std::move(state->task);
    state->task = nullptr;
    if (task) task();
    runUntilIdle();
  }
  now_ = target;
  runUntilIdle();
}

}  // namespace pictova
