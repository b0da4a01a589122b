// The rules a recorded shortcut meets before the X server is asked about it.
#include <gtest/gtest.h>

#include "ui/hotkeys/ShortcutValidator.h"

namespace pictova {
namespace {

constexpr std::int64_t kShift = KeyboardShortcut::kShift;
constexpr std::int64_t kCtrl = KeyboardShortcut::kControl;
constexpr std::int64_t kAlt = KeyboardShortcut::kAlt;
constexpr std::int64_t kSuper = KeyboardShortcut::kSuper;

// Every row builds a shortcut from an X11 keysym and modifier bits and compares the complete
// message. The rows also pin how the rules rank: Escape without modifiers gives the Escape
// message, not the one about missing modifiers, and Shift alone does not count as a modifier.
// Pictova's own shortcuts match on their exact modifiers, so Ctrl+0 is refused while Ctrl+Shift+0
// and Ctrl+Alt+C pass.
TEST(ShortcutValidator, RefusesShortcutsWithoutModifierAndThoseOfOurOwnWindows) {
  struct Case {
    std::uint32_t keysym;
    std::int64_t modifiers;
    const char* problem;  // nullptr: accepted
  };
  const char* noModifier = "A global shortcut needs at least one of Ctrl, Alt or Super.";
  const char* escape = "Escape closes Pictova's windows and cannot be part of a global shortcut.";
  const Case cases[] = {
      {'4', kCtrl | kAlt | kSuper, nullptr},
      {'c', kCtrl | kAlt, nullptr},
      {'s', kSuper, nullptr},
      {0xffbe /* F1 */, kAlt, nullptr},
      {'0', kCtrl | kShift, nullptr},
      {'a', 0, noModifier},
      {'a', kShift, noModifier},
      {0xffc2 /* F5 */, 0, noModifier},
      {' ', 0, noModifier},
      {0xff1b /* Escape */, 0, escape},
      {0xff1b, kCtrl | kAlt, escape},
      {'c', kCtrl, "Ctrl+C is used by Pictova's own windows."},
      {'s', kCtrl, "Ctrl+S is used by Pictova's own windows."},
      {'s', kCtrl | kShift, "Ctrl+Shift+S is used by Pictova's own windows."},
      {'w', kCtrl, "Ctrl+W is used by Pictova's own windows."},
      {'0', kCtrl, "Ctrl+0 is used by Pictova's own windows."},
      {'=', kCtrl, "Ctrl+= is used by Pictova's own windows."},
      {'=', kCtrl | kShift, "Ctrl+Shift+= is used by Pictova's own windows."},
      {0xffab /* KP_Add */, kCtrl, "Ctrl+Keypad + is used by Pictova's own windows."},
      {'-', kCtrl, "Ctrl+- is used by Pictova's own windows."},
      {0xffad /* KP_Subtract */, kCtrl, "Ctrl+Keypad - is used by Pictova's own windows."},
  };
  for (const Case& c : cases) {
    const auto shortcut = KeyboardShortcut::fromKeysym(c.keysym, c.modifiers);
    // Has to end the test on failure, because the shortcut is dereferenced below.
    ASSERT_TRUE(shortcut) << c.keysym;
    const auto problem = ShortcutValidator::problem(*shortcut);
    if (c.problem) {
      // Wrapping the expected text in an optional string compares contents instead of pointers,
      // and a missing problem fails as a mismatch too.
      EXPECT_EQ(problem, std::optional<std::string>(c.problem)) << shortcut->displayText();
    } else {
      EXPECT_EQ(problem, std::nullopt) << shortcut->displayText();
    }
  }
}

// Device bits beside the modifiers do not hide a shortcut of our own.
TEST(ShortcutValidator, ReadsOnlyTheModifierBits) {
  auto shortcut = KeyboardShortcut::fromKeysym('c', kCtrl);
  // Set on the finished shortcut, after fromKeysym has run, so the validator itself must look past
  // the bit and still see Ctrl+C.
  shortcut->modifierFlags |= 1 << 23;
  EXPECT_TRUE(ShortcutValidator::problem(*shortcut));
}

}  // namespace
}  // namespace pictova
