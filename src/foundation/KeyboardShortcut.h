#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "foundation/SettingsValue.h"

namespace pictova {

// A global keyboard shortcut: an X keysym and a modifier mask in GDK's bit layout.
struct KeyboardShortcut {
  static constexpr std::int64_t kShift = 1 << 0;
  static constexpr std::int64_t kControl = 1 << 2;
  static constexpr std::int64_t kAlt = 1 << 3;
  static constexpr std::int64_t kSuper = 1 << 26;

  std::int64_t keyCode = 0;
  std::int64_t modifierFlags = 0;
  std::optional<std::string> characters;
  std::optional<std::string> charactersIgnoringModifiers;

  bool operator==(const KeyboardShortcut&) const = default;

  // The stored dictionary: "keyCode", "modifierFlags" and, when known, "characters" and
  // "charactersIgnoringModifiers".
  SettingsDictionary toDictionary() const;
  // No value when the dictionary lacks the two integers.
  static std::optional<KeyboardShortcut> fromDictionary(const SettingsDictionary& dictionary);

  // The accelerator text GTK and keybinder take, e.g. "<Control><Alt><Super>4".
  std::string accelerator() const;

  // The built-in defaults: Control+Alt+Super+4 (capture and edit) and +5 (capture and copy).
  static KeyboardShortcut defaultCaptureShortcut();
  static KeyboardShortcut defaultCopyShortcut();
};

}  // namespace pictova
