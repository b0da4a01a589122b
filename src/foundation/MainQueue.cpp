/*
 * Cancels delayed tasks through the state that a handle shares with its queue; destroying or
 * overwriting a handle cancels its task too.
 */
#include "foundation/MainQueue.h"

namespace pictova {

TimerHandle::TimerHandle(std::shared_ptr<State> state) : state_(std::move(state)) {}

TimerHandle& TimerHandle::operator=(TimerHandle&& other) noexcept {
  if (this != &other) {
    cancel();
    state_ = std::move(other.state_);
  }
  return *this;
}

TimerHandle::~TimerHandle() { cancel(); }

void TimerHandle::cancel() {
  if (!state_) return;
  // The local copy keeps the state alive while unschedule drops the queue's reference.
  auto state = std::move(state_);
  if (!state->done) {
    state->done = true;
    state->task = nullptr;
    if (state->unschedule) state->unschedule();
  }
}

bool TimerHandle::pending() const { return state_ && !state_->done; }

}  // namespace pictova
