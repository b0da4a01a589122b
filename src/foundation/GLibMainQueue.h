#pragma once

#include "foundation/MainQueue.h"

typedef struct _GMainContext GMainContext;

namespace pictova {

// The MainQueue of the running program: tasks are GLib sources on the default main context.
class GLibMainQueue final : public MainQueue {
 public:
  GLibMainQueue();

  void post(std::function<void()> task) override;
  TimerHandle postAfter(double seconds, std::function<void()> task) override;
  double uptime() const override;

  // The process-wide queue on the default main context.
  static GLibMainQueue& shared();
};

// Monotonic seconds, the same clock as GLibMainQueue::uptime(); safe from any thread.
double monotonicUptime();

}  // namespace pictova
