/*
 * Computes a fade's opacity frame by frame. With a positive duration, the fade advances and
 * finishes only through calls to valueAt(), so the caller must keep asking until finished().
 */
#include "ui/OpacityFade.h"

#include <algorithm>

namespace pictova {

void OpacityFade::start(double from, double to, double duration) {
  from_ = from;
  to_ = to;
  duration_ = duration;
  started_ = false;
  running_ = duration > 0;
  value_ = running_ ? from : to;
}

double OpacityFade::valueAt(double now) {
  if (!running_) return value_;
  if (!started_) {
    started_ = true;
    startedAt_ = now;
  }
  const double progress = std::clamp((now - startedAt_) / duration_, 0.0, 1.0);
  // From 0 to 1, a quarter of the time gives 0.0625 * 2.5 = 0.15625, and half gives 0.5.
  const double eased = progress * progress * (3 - 2 * progress);
  value_ = from_ + (to_ - from_) * eased;
  if (progress >= 1.0) {
    value_ = to_;
    running_ = false;
  }
  return value_;
}

}  // namespace pictova
