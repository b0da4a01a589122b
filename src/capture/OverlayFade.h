#pragma once

namespace pictova {

// An overlay's opacity while it fades in: 0 on its first frame, rising evenly to 1 over the
// duration. Times are in seconds on any steady clock (the window's frame clock); the first
// frame after start() fixes the beginning, so a slow first frame does not eat the fade.
class OverlayFade {
 public:
  // Starts over; a duration of 0 or less shows the overlay at once.
  void start(double duration);
  // The opacity for a frame drawn at `now`.
  double alphaAt(double now);
  double alpha() const { return alpha_; }
  bool finished() const { return alpha_ >= 1.0; }

 private:
  double duration_ = 0;
  double startedAt_ = 0;
  bool started_ = false;
  double alpha_ = 0.0;  // hidden until the fade starts
};

}  // namespace pictova
