// The stored dictionary form of a shortcut (virtual key codes and modifier flags as macOS writes
// them) against the X keysyms and GTK accelerators that registration and recording use.
#include <gtest/gtest.h>

#include <gtk/gtk.h>

#include "foundation/AppState.h"
#include "foundation/KeyboardShortcut.h"
#include "foundation/SettingsStore.h"
#include "support/TestEnvironment.h"

namespace pictova {
namespace {

constexpr std::int64_t kShift = KeyboardShortcut::kShift;
constexpr std::int64_t kCtrl = KeyboardShortcut::kControl;
constexpr std::int64_t kAlt = KeyboardShortcut::kAlt;
constexpr std::int64_t kSuper = KeyboardShortcut::kSuper;

KeyboardShortcut stored(std::int64_t keyCode, std::int64_t flags) {
  auto shortcut = KeyboardShortcut::fromDictionary({{"keyCode", keyCode}, {"modifierFlags", flags}});
  EXPECT_TRUE(shortcut) << keyCode;
  return shortcut.value_or(KeyboardShortcut{});
}

TEST(KeyboardShortcutConversion, StoredFormToAcceleratorTextAndKeysym) {
  struct Case {
    std::int64_t keyCode;
    std::int64_t flags;
    const char* accelerator;
    const char* text;
    std::uint32_t keysym;
  };
  const Case cases[] = {
      {0x15, kCtrl | kAlt | kSuper, "<Control><Alt><Super>4", "Ctrl+Alt+Super+4", '4'},
      {0x17, kCtrl | kAlt | kSuper, "<Control><Alt><Super>5", "Ctrl+Alt+Super+5", '5'},
      {0x16, kCtrl | kAlt | kSuper, "<Control><Alt><Super>6", "Ctrl+Alt+Super+6", '6'},
      {0x00, kShift | kCtrl, "<Shift><Control>a", "Ctrl+Shift+A", 'a'},
      {0x23, kShift | kSuper, "<Shift><Super>p", "Shift+Super+P", 'p'},
      {0x7A, kAlt, "<Alt>F1", "Alt+F1", 0xffbe},
      {0x6F, kCtrl | kShift, "<Shift><Control>F12", "Ctrl+Shift+F12", 0xffc9},
      {0x31, kSuper, "<Super>space", "Super+Space", ' '},
      {0x1B, kCtrl | kAlt, "<Control><Alt>minus", "Ctrl+Alt+-", '-'},
      {0x18, kCtrl | kAlt, "<Control><Alt>equal", "Ctrl+Alt+=", '='},
      {0x2A, kSuper, "<Super>backslash", "Super+\\", '\\'},
      {0x7E, kCtrl | kSuper, "<Control><Super>Up", "Ctrl+Super+Up", 0xff52},
      {0x52, kCtrl | kAlt, "<Control><Alt>KP_0", "Ctrl+Alt+Keypad 0", 0xffb0},
      {0x75, kCtrl | kAlt, "<Control><Alt>Delete", "Ctrl+Alt+Delete", 0xffff},
      // Device bits beside the modifiers (the numeric-pad and function-key flags) are left out.
      {0x15, kCtrl | kAlt | kSuper | (1 << 21) | (1 << 23), "<Control><Alt><Super>4", "Ctrl+Alt+Super+4", '4'},
  };
  for (const Case& c : cases) {
    const KeyboardShortcut shortcut = stored(c.keyCode, c.flags);
    EXPECT_EQ(shortcut.accelerator(), c.accelerator) << c.keyCode;
    EXPECT_EQ(shortcut.displayText(), c.text) << c.keyCode;
    EXPECT_EQ(shortcut.keysym(), c.keysym) << c.keyCode;
    // A key press of that keysym with those modifiers records the same stored key.
    const auto recorded = KeyboardShortcut::fromKeysym(c.keysym, shortcut.modifiers());
    ASSERT_TRUE(recorded) << c.keyCode;
    EXPECT_EQ(recorded->keyCode, c.keyCode);
    EXPECT_EQ(recorded->modifierFlags, c.flags & KeyboardShortcut::kModifiers);
    // What we store reads back the same.
    EXPECT_EQ(KeyboardShortcut::fromDictionary(recorded->toDictionary()), recorded);
  }
}

// Every key code we know gives an accelerator that GTK (and so keybinder) reads back as the same
// keysym and modifiers, and a key press of that keysym records the same key code.
TEST(KeyboardShortcutConversion, EveryKnownKeyParsesInGtk) {
  int known = 0;
  for (std::int64_t keyCode = 0; keyCode < 0x80; ++keyCode) {
    auto shortcut = KeyboardShortcut::fromDictionary({{"keyCode", keyCode}, {"modifierFlags", kCtrl | kSuper}});
    if (!shortcut) continue;
    ++known;
    guint keyval = 0;
    GdkModifierType mods = static_cast<GdkModifierType>(0);
    gtk_accelerator_parse(shortcut->accelerator().c_str(), &keyval, &mods);
    EXPECT_EQ(keyval, shortcut->keysym()) << shortcut->accelerator();
    EXPECT_EQ(mods, GDK_CONTROL_MASK | GDK_SUPER_MASK) << shortcut->accelerator();
    auto recorded = KeyboardShortcut::fromKeysym(keyval, shortcut->modifiers());
    ASSERT_TRUE(recorded) << shortcut->accelerator();
    EXPECT_EQ(recorded->keyCode, keyCode) << shortcut->accelerator();
  }
  // Letters, digits, punctuation, Return, Tab, Space, BackSpace, Escape, the keypad, F1-F20 and
  // the movement keys.
  EXPECT_EQ(known, 99);
}

TEST(KeyboardShortcutConversion, KeyPressesThatMakeNoShortcut) {
  // Upper-case letters are their keys; modifier keys alone and unknown keysyms make nothing.
  EXPECT_EQ(KeyboardShortcut::fromKeysym('Q', kCtrl)->keyCode, 0x0C);
  EXPECT_EQ(KeyboardShortcut::fromKeysym('q', kCtrl)->characters, "q");
  EXPECT_EQ(KeyboardShortcut::fromKeysym(0xff52, kCtrl)->characters, std::nullopt);
  for (std::uint32_t keysym : {0xffe1u /* Shift_L */, 0xffe3u /* Control_L */, 0xffebu /* Super_L */, 0x20acu, 0u})
    EXPECT_FALSE(KeyboardShortcut::fromKeysym(keysym, kCtrl)) << keysym;
}

TEST(KeyboardShortcutConversion, DefaultsAreControlAltSuperFourAndFive) {
  const KeyboardShortcut capture = KeyboardShortcut::defaultCaptureShortcut();
  EXPECT_EQ(capture.toDictionary(), (SettingsDictionary{{"keyCode", std::int64_t{0x15}},
                                                        {"modifierFlags", std::int64_t{0x1C0000}},
                                                        {"characters", std::string("4")},
                                                        {"charactersIgnoringModifiers", std::string("4")}}));
  EXPECT_EQ(KeyboardShortcut::defaultCopyShortcut().accelerator(), "<Control><Alt><Super>5");
}

TEST(KeyboardShortcutConversion, UnreadableStoredValuesGiveTheDefault) {
  testing::ScopedHome home;
  SettingsStore store(home.configHome() / "settings.json");
  const AppState state(store);
  const SettingsValue unreadable[] = {
      std::int64_t{21},
      std::string("<Control><Alt><Super>4"),
      SettingsDictionary{},
      SettingsDictionary{{"keyCode", std::int64_t{0x15}}},
      SettingsDictionary{{"modifierFlags", kCtrl}},
      SettingsDictionary{{"keyCode", std::string("21")}, {"modifierFlags", kCtrl}},
      SettingsDictionary{{"keyCode", 21.0}, {"modifierFlags", kCtrl}},
      SettingsDictionary{{"keyCode", std::int64_t{0x15}}, {"modifierFlags", true}},
      SettingsDictionary{{"keyCode", std::int64_t{0x15}}, {"modifierFlags", std::int64_t{-1}}},
      // Codes that name no key: unused, out of range, negative.
      SettingsDictionary{{"keyCode", std::int64_t{0x34}}, {"modifierFlags", kCtrl}},
      SettingsDictionary{{"keyCode", std::int64_t{0x80}}, {"modifierFlags", kCtrl}},
      SettingsDictionary{{"keyCode", std::int64_t{-1}}, {"modifierFlags", kCtrl}},
      SettingsDictionary{{"keyCode", std::int64_t{1} << 40}, {"modifierFlags", kCtrl}},
  };
  for (const SettingsValue& value : unreadable) {
    store.set("global-hotkey", value);
    store.set("take-and-copy-to-clipboard-hotkey", value);
    EXPECT_EQ(state.captureShortcut(), KeyboardShortcut::defaultCaptureShortcut()) << static_cast<int>(typeOf(value));
    EXPECT_EQ(state.copyShortcut(), KeyboardShortcut::defaultCopyShortcut());
  }
  // The A key is code 0, a readable shortcut.
  store.set("global-hotkey", SettingsDictionary{{"keyCode", std::int64_t{0}}, {"modifierFlags", kCtrl | kAlt}});
  EXPECT_EQ(state.captureShortcut().accelerator(), "<Control><Alt>a");
}

}  // namespace
}  // namespace pictova
