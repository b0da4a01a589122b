#pragma once

#include "editor/SoundEffect.h"

namespace pictova {

class SettingsStore;

// Plays sounds of the freedesktop sound theme through libcanberra, on the default display's
// sound context, while "settings.sounds-on" is true. Where no sound device exists a play fails
// with one debug line in the log.
class CanberraSoundEffect final : public SoundEffect {
 public:
  explicit CanberraSoundEffect(const SettingsStore& settings);

  void play(SoundName sound) override;

  // The sound theme's event id for a sound ("complete", "screen-capture").
  static const char* eventID(SoundName sound);

 private:
  const SettingsStore& settings_;
};

}  // namespace pictova
