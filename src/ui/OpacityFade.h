#pragma once

namespace pictova {

// An opacity moving from one value to another over a duration with an ease-in-ease-out curve.
// Times are seconds on any steady clock (a window's frame clock); the first frame after start()
// fixes the beginning, so a slow first frame does not eat the animation.
class OpacityFade {
 public:
  // A duration of 0 or less jumps to `to` at once.
  void start(double from, double to, double duration);
  // The opacity for a frame drawn at `now`.
  double valueAt(double now);
  double value() const { return value_; }
  bool finished() const { return !running_; }

 private:
  double from_ = 0;
  double to_ = 0;
  double duration_ = 0;
  double startedAt_ = 0;
  bool started_ = false;
  bool running_ = false;
  double value_ = 0;
};

}  // namespace pictova
