/*
 * Checks when the onboarding hint for the capture shortcut may be scheduled and shown. Each test
 * writes raw values into a settings store under a temporary home and then asks a hint built on
 * that same store, so the hint has to read the current setting at every question. Scheduling
 * depends on the stored shortcut, showing on a stored dismissal flag.
 */
#include <gtest/gtest.h>

#include "foundation/KeyboardShortcut.h"
#include "foundation/SettingsStore.h"
#include "support/TestEnvironment.h"
#include "ui/preferences/OnboardingHint.h"

namespace pictova {
namespace {

class OnboardingHintTest : public ::testing::Test {
 protected:
  // Members are built in this order: the store takes its path from home, and the hint takes the
  // store.
  testing::ScopedHome home;
  SettingsStore store{home.configHome() / "pictova" / "settings.json"};
  OnboardingHint hint{store};
};

TEST_F(OnboardingHintTest, ComesOnlyWhileTheCaptureShortcutIsTheBuiltInOne) {
  struct Case {
    const char* what;
    std::optional<SettingsValue> stored;
    bool scheduled;
  };
  KeyboardShortcut builtInWithText = KeyboardShortcut::defaultCaptureShortcut();
  // The characters are extra data; a shortcut with the same key and modifiers still counts as the
  // built-in one.
  builtInWithText.characters = "4";
  KeyboardShortcut other{0x0023, KeyboardShortcut::kControl | KeyboardShortcut::kShift, {}, {}};
  const Case cases[] = {
      {"nothing stored", std::nullopt, true},
      {"the built-in one stored", KeyboardShortcut::defaultCaptureShortcut().toDictionary(), true},
      {"the built-in keys with their characters", builtInWithText.toDictionary(), true},
      {"a shortcut the user recorded", other.toDictionary(), false},
      {"a broken value reads as the built-in one", std::int64_t{7}, true},
      {"the built-in keys for copying are another shortcut", KeyboardShortcut::defaultCopyShortcut().toDictionary(),
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // All cases share one store, so a case without a value must remove what the case before it
    // left.
    if (c.stored) store.set("global-hotkey", *c.stored);
    else store.remove("global-hotkey");
    EXPECT_EQ(hint.shouldSchedule(), c.scheduled);
  }
}

TEST_F(OnboardingHintTest, DismissedForGoodItNeverShowsAgain) {
  EXPECT_TRUE(hint.shouldShow());
  store.set("tooltip-once-onboard-assign-shortcut", false);
  EXPECT_TRUE(hint.shouldShow());
  store.set("tooltip-once-onboard-assign-shortcut", true);
  EXPECT_FALSE(hint.shouldShow());
  // A second store on the same file stands in for a restart, so the flag must already be on disk
  // while the first store is still open.
  SettingsStore reopened(store.file());
  EXPECT_FALSE(OnboardingHint(reopened).shouldShow()) << "remembered across a restart";
}

}  // namespace
}  // namespace pictova
