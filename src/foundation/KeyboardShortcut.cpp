#include "foundation/KeyboardShortcut.h"

namespace pictova {
namespace {

std::optional<std::int64_t> integerField(const SettingsDictionary& dictionary, const char* name) {
  auto it = dictionary.find(name);
  if (it == dictionary.end()) return std::nullopt;
  if (auto i = std::get_if<std::int64_t>(&it->second)) return *i;
  return std::nullopt;
}

std::optional<std::string> stringField(const SettingsDictionary& dictionary, const char* name) {
  auto it = dictionary.find(name);
  if (it == dictionary.end()) return std::nullopt;
  if (auto s = std::get_if<std::string>(&it->second)) return *s;
  return std::nullopt;
}

KeyboardShortcut digitShortcut(char digit) {
  KeyboardShortcut shortcut;
  shortcut.keyCode = digit;  // the keysyms of the digits are their ASCII codes
  shortcut.modifierFlags = KeyboardShortcut::kControl | KeyboardShortcut::kAlt | KeyboardShortcut::kSuper;
  shortcut.characters = std::string(1, digit);
  shortcut.charactersIgnoringModifiers = std::string(1, digit);
  return shortcut;
}

}  // namespace

SettingsDictionary KeyboardShortcut::toDictionary() const {
  SettingsDictionary dictionary{{"keyCode", keyCode}, {"modifierFlags", modifierFlags}};
  if (characters) dictionary["characters"] = *characters;
  if (charactersIgnoringModifiers) dictionary["charactersIgnoringModifiers"] = *charactersIgnoringModifiers;
  return dictionary;
}

std::optional<KeyboardShortcut> KeyboardShortcut::fromDictionary(const SettingsDictionary& dictionary) {
  auto keyCode = integerField(dictionary, "keyCode");
  auto modifiers = integerField(dictionary, "modifierFlags");
  if (!keyCode || !modifiers || *keyCode <= 0) return std::nullopt;
  KeyboardShortcut shortcut;
  shortcut.keyCode = *keyCode;
  shortcut.modifierFlags = *modifiers;
  shortcut.characters = stringField(dictionary, "characters");
  shortcut.charactersIgnoringModifiers = stringField(dictionary, "charactersIgnoringModifiers");
  return shortcut;
}

std::string KeyboardShortcut::accelerator() const {
  std::string text;
  if (modifierFlags & kShift) text += "<Shift>";
  if (modifierFlags & kControl) text += "<Control>";
  if (modifierFlags & kAlt) text += "<Alt>";
  if (modifierFlags & kSuper) text += "<Super>";
  if (keyCode > 0x20 && keyCode < 0x7f) {
    text += static_cast<char>(keyCode);
  } else if (charactersIgnoringModifiers) {
    text += *charactersIgnoringModifiers;
  }
  return text;
}

KeyboardShortcut KeyboardShortcut::defaultCaptureShortcut() { return digitShortcut('4'); }
KeyboardShortcut KeyboardShortcut::defaultCopyShortcut() { return digitShortcut('5'); }

}  // namespace pictova
