/*
 * Works out the opacity from frame times alone, without a timer.
 */
#include "capture/OverlayFade.h"

#include <algorithm>

namespace pictova {

void OverlayFade::start(double duration) {
  duration_ = duration;
  started_ = false;
  alpha_ = duration > 0 ? 0.0 : 1.0;
}

double OverlayFade::alphaAt(double now) {
  if (finished()) return alpha_;
  if (duration_ <= 0) return alpha_ = 1.0;
  if (!started_) {
    started_ = true;
    startedAt_ = now;
  }
  // With a duration of 0.2, a frame 0.05 seconds in gets 0.25.
  alpha_ = std::clamp((now - startedAt_) / duration_, 0.0, 1.0);
  return alpha_;
}

}  // namespace pictova
