#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "foundation/SettingsValue.h"

namespace pictova {

// A global keyboard shortcut in the form the settings keep: "keyCode" is the virtual key code of
// the keyboard's key (the code macOS gives it, so that a settings file means the same key on
// every platform: 0x15 is the 4 key), "modifierFlags" the modifier bits of that platform's key
// events. Converts to the X keysym and GTK accelerator that registration and recording use.
struct KeyboardShortcut {
  static constexpr std::int64_t kShift = 1 << 17;
  static constexpr std::int64_t kControl = 1 << 18;
  static constexpr std::int64_t kAlt = 1 << 19;    // Option
  static constexpr std::int64_t kSuper = 1 << 20;  // Command
  static constexpr std::int64_t kModifiers = kShift | kControl | kAlt | kSuper;

  std::int64_t keyCode = 0;
  std::int64_t modifierFlags = 0;
  std::optional<std::string> characters;
  std::optional<std::string> charactersIgnoringModifiers;

  bool operator==(const KeyboardShortcut&) const = default;

  // The stored dictionary: "keyCode", "modifierFlags" and, when known, "characters" and
  // "charactersIgnoringModifiers".
  SettingsDictionary toDictionary() const;
  // No value when the dictionary lacks the two integers, names a key we do not know or has
  // negative modifier flags.
  static std::optional<KeyboardShortcut> fromDictionary(const SettingsDictionary& dictionary);

  // A shortcut from a key press: the X keysym of the key without Shift or other levels (the 4
  // key gives "4" also when Shift is held) and the modifiers held, in our flag bits. No value for
  // a key that has no place in a shortcut (a modifier key alone, a key we do not know).
  static std::optional<KeyboardShortcut> fromKeysym(std::uint32_t keysym, std::int64_t modifierFlags);

  // The X keysym of the key; 0 for a key code we do not know.
  std::uint32_t keysym() const;
  // The modifier bits we know, others dropped.
  std::int64_t modifiers() const { return modifierFlags & kModifiers; }
  // The key's X keysym name ("4", "equal", "Page_Up"), which xkb takes as well; empty for a key
  // code we do not know.
  std::string keyName() const;
  // The accelerator text GTK and keybinder take, e.g. "<Control><Alt><Super>4"; empty for a key
  // code we do not know.
  std::string accelerator() const;
  // What the user reads, e.g. "Ctrl+Alt+Super+4" (modifiers in the order Ctrl, Alt, Shift, Super).
  std::string displayText() const;

  // The built-in defaults: Control+Alt+Super+4 (capture and edit) and +5 (capture and copy).
  static KeyboardShortcut defaultCaptureShortcut();
  static KeyboardShortcut defaultCopyShortcut();
};

}  // namespace pictova
