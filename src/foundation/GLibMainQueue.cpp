/*
 * Runs tasks on GLib's default main context, either soon or after a delay. Each task lives on the
 * heap and is owned by its source, whose destroy callback frees it whether it ran or was removed.
 * A timer's task sits in a state shared with the TimerHandle, while the source holds only a weak
 * reference to it.
 */
#include "foundation/GLibMainQueue.h"

#include <glib.h>

#include <cmath>

namespace pictova {
namespace {

gboolean runOnce(gpointer data) {
  auto* task = static_cast<std::function<void()>*>(data);
  (*task)();
  return G_SOURCE_REMOVE;
}

void deleteTask(gpointer data) { delete static_cast<std::function<void()>*>(data); }

struct TimerSource {
  std::weak_ptr<TimerHandle::State> state;
};

gboolean fireTimer(gpointer data) {
  auto* source = static_cast<TimerSource*>(data);
  // An expired state or one marked done means there is nothing left to run.
  if (auto state = source->state.lock(); state && !state->done) {
    state->done = true;
    state->unschedule = nullptr;  // the source removes itself by returning G_SOURCE_REMOVE
    // The task is moved out and the state settled before the call, so the task may drop or replace
    // its own handle while it runs.
    auto task = std::move(state->task);
    state->task = nullptr;
    if (task) task();
  }
  return G_SOURCE_REMOVE;
}

void deleteTimerSource(gpointer data) { delete static_cast<TimerSource*>(data); }

}  // namespace

GLibMainQueue::GLibMainQueue() = default;

void GLibMainQueue::post(std::function<void()> task) {
  // The default priority is higher than the usual idle one, so posted tasks are not held back
  // until the loop has nothing else to do.
  g_idle_add_full(G_PRIORITY_DEFAULT, runOnce, new std::function<void()>(std::move(task)), deleteTask);
}

TimerHandle GLibMainQueue::postAfter(double seconds, std::function<void()> task) {
  auto state = std::make_shared<TimerHandle::State>();
  state->task = std::move(task);
  // Negative and NaN delays become 0; 1.5 seconds becomes 1500 ms.
  const auto ms = static_cast<guint>(std::lround(std::fmax(0.0, seconds) * 1000.0));
  const guint id = g_timeout_add_full(G_PRIORITY_DEFAULT, ms, fireTimer, new TimerSource{state}, deleteTimerSource);
  state->unschedule = [id] { g_source_remove(id); };
  return TimerHandle(std::move(state));
}

double GLibMainQueue::uptime() const { return monotonicUptime(); }

GLibMainQueue& GLibMainQueue::shared() {
  static GLibMainQueue queue;
  return queue;
}

// GLib counts in microseconds.
double monotonicUptime() { return static_cast<double>(g_get_monotonic_time()) / 1e6; }

}  // namespace pictova
