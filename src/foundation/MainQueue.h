#pragma once

#include <functional>
#include <memory>

namespace pictova {

// A delayed task that can be cancelled. Destroying the handle cancels the task, so a timer kept
// as a member dies with its owner. Move-only.
class TimerHandle {
 public:
  struct State;

  TimerHandle() = default;
  explicit TimerHandle(std::shared_ptr<State> state);
  TimerHandle(TimerHandle&&) noexcept = default;
  TimerHandle& operator=(TimerHandle&& other) noexcept;
  TimerHandle(const TimerHandle&) = delete;
  TimerHandle& operator=(const TimerHandle&) = delete;
  ~TimerHandle();

  // Safe to call at any time, also after the task ran.
  void cancel();
  // True while the task is scheduled and neither ran nor was cancelled.
  bool pending() const;

 private:
  std::shared_ptr<State> state_;
};

// The main thread's task queue. All orchestration runs on it; background work posts its results
// to it. post() may be called from any thread; postAfter() and the handle only on the main thread.
class MainQueue {
 public:
  virtual ~MainQueue() = default;

  virtual void post(std::function<void()> task) = 0;
  [[nodiscard]] virtual TimerHandle postAfter(double seconds, std::function<void()> task) = 0;
  // Monotonic seconds since an arbitrary start.
  virtual double uptime() const = 0;
};

// Shared state between a handle and the queue that runs its task.
struct TimerHandle::State {
  std::function<void()> task;
  std::function<void()> unschedule;  // removes the task from its queue
  bool done = false;
};

}  // namespace pictova
