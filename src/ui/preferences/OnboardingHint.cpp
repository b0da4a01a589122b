#include "ui/preferences/OnboardingHint.h"

#include <string>

#include "foundation/AppState.h"
#include "foundation/SettingsStore.h"

namespace pictova {

bool OnboardingHint::shouldSchedule() const {
  const KeyboardShortcut current = AppState(store_).captureShortcut();
  const KeyboardShortcut builtIn = KeyboardShortcut::defaultCaptureShortcut();
  // The same keys; the characters a recorder may add do not make it another shortcut.
  return current.keyCode == builtIn.keyCode && current.modifierFlags == builtIn.modifierFlags;
}

bool OnboardingHint::shouldShow() const { return !store_.readBool(std::string(oncePrefix()) + kOnceId, false); }

}  // namespace pictova
