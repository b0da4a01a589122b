#pragma once

namespace pictova {

enum class SoundName {
  purr,           // an image drag starts
  screenCapture,  // a capture was taken
  dragCopied,     // the dragged image was taken by its target
  dragRefused,    // the drag ended without a copy
};

// Plays the program's short sounds, when the user has them on ("settings.sounds-on"). A sound
// that cannot be played is skipped without a word to the user. Main thread only.
class SoundEffect {
 public:
  virtual ~SoundEffect() = default;
  virtual void play(SoundName sound) = 0;
};

}  // namespace pictova
