/*
 * Translates one keyboard key between four spellings: the stored key code, the X keysym, the
 * accelerator name and the label shown to the user. All of them sit in one constant table, and a
 * shortcut keeps just the key code, so keysym, name and label are looked up again on each call.
 * Shortcuts come in through fromDictionary or fromKeysym, which both refuse a key outside the
 * table. Since the fields are public, the methods that give text or a keysym still handle an
 * unknown code themselves.
 */
#include "foundation/KeyboardShortcut.h"

#include <array>

namespace pictova {
namespace {

// One key a shortcut can use: its stored virtual key code, its X keysym, the keysym's name as
// accelerators spell it, and the label the user reads.
struct Key {
  // Must be unique in the table, because a lookup stops at the first match.
  std::int64_t keyCode;
  // Letters are entered in lower case, which keyWithKeysym relies on when it folds its argument.
  std::uint32_t keysym;
  const char* name;
  const char* label;
};

// The keys of a US keyboard by their virtual key codes. Keysyms of printable keys are their
// ASCII codes; the others are the X keysym values.
constexpr std::array kKeys = {
    Key{0x00, 'a', "a", "A"},
    Key{0x01, 's', "s", "S"},
    Key{0x02, 'd', "d", "D"},
    Key{0x03, 'f', "f", "F"},
    Key{0x04, 'h', "h", "H"},
    Key{0x05, 'g', "g", "G"},
    Key{0x06, 'z', "z", "Z"},
    Key{0x07, 'x', "x", "X"},
    Key{0x08, 'c', "c", "C"},
    Key{0x09, 'v', "v", "V"},
    Key{0x0B, 'b', "b", "B"},
    Key{0x0C, 'q', "q", "Q"},
    Key{0x0D, 'w', "w", "W"},
    Key{0x0E, 'e', "e", "E"},
    Key{0x0F, 'r', "r", "R"},
    Key{0x10, 'y', "y", "Y"},
    Key{0x11, 't', "t", "T"},
    Key{0x12, '1', "1", "1"},
    Key{0x13, '2', "2", "2"},
    Key{0x14, '3', "3", "3"},
    Key{0x15, '4', "4", "4"},
    Key{0x16, '6', "6", "6"},
    Key{0x17, '5', "5", "5"},
    Key{0x18, '=', "equal", "="},
    Key{0x19, '9', "9", "9"},
    Key{0x1A, '7', "7", "7"},
    Key{0x1B, '-', "minus", "-"},
    Key{0x1C, '8', "8", "8"},
    Key{0x1D, '0', "0", "0"},
    Key{0x1E, ']', "bracketright", "]"},
    Key{0x1F, 'o', "o", "O"},
    Key{0x20, 'u', "u", "U"},
    Key{0x21, '[', "bracketleft", "["},
    Key{0x22, 'i', "i", "I"},
    Key{0x23, 'p', "p", "P"},
    Key{0x24, 0xff0d, "Return", "Return"},
    Key{0x25, 'l', "l", "L"},
    Key{0x26, 'j', "j", "J"},
    Key{0x27, '\'', "apostrophe", "'"},
    Key{0x28, 'k', "k", "K"},
    Key{0x29, ';', "semicolon", ";"},
    Key{0x2A, '\\', "backslash", "\\"},
    Key{0x2B, ',', "comma", ","},
    Key{0x2C, '/', "slash", "/"},
    Key{0x2D, 'n', "n", "N"},
    Key{0x2E, 'm', "m", "M"},
    Key{0x2F, '.', "period", "."},
    Key{0x30, 0xff09, "Tab", "Tab"},
    Key{0x31, ' ', "space", "Space"},
    Key{0x32, '`', "grave", "`"},
    Key{0x33, 0xff08, "BackSpace", "Backspace"},
    Key{0x35, 0xff1b, "Escape", "Escape"},
    Key{0x41, 0xffae, "KP_Decimal", "Keypad ."},
    Key{0x43, 0xffaa, "KP_Multiply", "Keypad *"},
    Key{0x45, 0xffab, "KP_Add", "Keypad +"},
    Key{0x4B, 0xffaf, "KP_Divide", "Keypad /"},
    Key{0x4C, 0xff8d, "KP_Enter", "Keypad Enter"},
    Key{0x4E, 0xffad, "KP_Subtract", "Keypad -"},
    Key{0x51, 0xffbd, "KP_Equal", "Keypad ="},
    Key{0x52, 0xffb0, "KP_0", "Keypad 0"},
    Key{0x53, 0xffb1, "KP_1", "Keypad 1"},
    Key{0x54, 0xffb2, "KP_2", "Keypad 2"},
    Key{0x55, 0xffb3, "KP_3", "Keypad 3"},
    Key{0x56, 0xffb4, "KP_4", "Keypad 4"},
    Key{0x57, 0xffb5, "KP_5", "Keypad 5"},
    Key{0x58, 0xffb6, "KP_6", "Keypad 6"},
    Key{0x59, 0xffb7, "KP_7", "Keypad 7"},
    Key{0x5B, 0xffb8, "KP_8", "Keypad 8"},
    Key{0x5C, 0xffb9, "KP_9", "Keypad 9"},
    Key{0x7A, 0xffbe, "F1", "F1"},
    Key{0x78, 0xffbf, "F2", "F2"},
    Key{0x63, 0xffc0, "F3", "F3"},
    Key{0x76, 0xffc1, "F4", "F4"},
    Key{0x60, 0xffc2, "F5", "F5"},
    Key{0x61, 0xffc3, "F6", "F6"},
    Key{0x62, 0xffc4, "F7", "F7"},
    Key{0x64, 0xffc5, "F8", "F8"},
    Key{0x65, 0xffc6, "F9", "F9"},
    Key{0x6D, 0xffc7, "F10", "F10"},
    Key{0x67, 0xffc8, "F11", "F11"},
    Key{0x6F, 0xffc9, "F12", "F12"},
    Key{0x69, 0xffca, "F13", "F13"},
    Key{0x6B, 0xffcb, "F14", "F14"},
    Key{0x71, 0xffcc, "F15", "F15"},
    Key{0x6A, 0xffcd, "F16", "F16"},
    Key{0x40, 0xffce, "F17", "F17"},
    Key{0x4F, 0xffcf, "F18", "F18"},
    Key{0x50, 0xffd0, "F19", "F19"},
    Key{0x5A, 0xffd1, "F20", "F20"},
    Key{0x72, 0xff63, "Insert", "Insert"},
    Key{0x73, 0xff50, "Home", "Home"},
    Key{0x74, 0xff55, "Page_Up", "Page Up"},
    Key{0x75, 0xffff, "Delete", "Delete"},
    Key{0x77, 0xff57, "End", "End"},
    Key{0x79, 0xff56, "Page_Down", "Page Down"},
    Key{0x7B, 0xff51, "Left", "Left"},
    Key{0x7C, 0xff53, "Right", "Right"},
    Key{0x7D, 0xff54, "Down", "Down"},
    Key{0x7E, 0xff52, "Up", "Up"},
};

// Scans the table and returns a pointer into it, valid for the whole run. Codes in the gaps, such
// as 0x0A or 0x34, give null, which fromDictionary uses as its test for a known key.
const Key* keyWithCode(std::int64_t keyCode) {
  for (const Key& key : kKeys)
    if (key.keyCode == keyCode) return &key;
  return nullptr;
}

// Folds letters alone: 'A' (0x41) becomes 'a' (0x61), but '$' is not turned into '4' and finds no
// key. Callers therefore pass the keysym of the key's unshifted level.
const Key* keyWithKeysym(std::uint32_t keysym) {
  // Upper-case letters come as their lower-case keys.
  if (keysym >= 'A' && keysym <= 'Z') keysym += 'a' - 'A';
  for (const Key& key : kKeys)
    if (key.keysym == keysym) return &key;
  return nullptr;
}

// The text the key types without modifiers, for the keys that type one character.
std::optional<std::string> typedCharacter(const Key& key) {
  // In the printable ASCII range the keysym equals the character code, so the cast loses nothing:
  // 'a' gives "a", while keypad 4 (0xffb4) gives no value.
  if (key.keysym >= 0x20 && key.keysym < 0x7f) return std::string(1, static_cast<char>(key.keysym));
  return std::nullopt;
}

// A missing name and a value of another type look the same to the caller; nothing is converted to
// an integer.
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

// The result is read without a check, so the digit must be in the table, as '0' to '9' all are.
KeyboardShortcut digitShortcut(char digit) {
  auto shortcut = KeyboardShortcut::fromKeysym(static_cast<std::uint32_t>(digit), KeyboardShortcut::kControl |
                                                                                     KeyboardShortcut::kAlt |
                                                                                     KeyboardShortcut::kSuper);
  return *shortcut;
}

}  // namespace

// Writes modifierFlags unmasked, so bits outside kModifiers that came from a settings file survive
// being loaded and saved.
SettingsDictionary KeyboardShortcut::toDictionary() const {
  SettingsDictionary dictionary{{"keyCode", keyCode}, {"modifierFlags", modifierFlags}};
  if (characters) dictionary["characters"] = *characters;
  if (charactersIgnoringModifiers) dictionary["charactersIgnoringModifiers"] = *charactersIgnoringModifiers;
  return dictionary;
}

std::optional<KeyboardShortcut> KeyboardShortcut::fromDictionary(const SettingsDictionary& dictionary) {
  auto keyCode = integerField(dictionary, "keyCode");
  auto modifiers = integerField(dictionary, "modifierFlags");
  // Zero flags pass, giving a key without modifiers. Both optionals are tested before they are
  // read.
  if (!keyCode || !modifiers || *modifiers < 0 || !keyWithCode(*keyCode)) return std::nullopt;
  KeyboardShortcut shortcut;
  shortcut.keyCode = *keyCode;
  shortcut.modifierFlags = *modifiers;
  // The two texts are optional: a missing or mistyped one leaves the field empty and does not
  // reject the shortcut. Equality compares them too, so the same key with and without texts counts
  // as different.
  shortcut.characters = stringField(dictionary, "characters");
  shortcut.charactersIgnoringModifiers = stringField(dictionary, "charactersIgnoringModifiers");
  return shortcut;
}

std::optional<KeyboardShortcut> KeyboardShortcut::fromKeysym(std::uint32_t keysym, std::int64_t modifierFlags) {
  const Key* key = keyWithKeysym(keysym);
  if (!key) return std::nullopt;
  KeyboardShortcut shortcut;
  shortcut.keyCode = key->keyCode;
  // Drops other bits of the event state, so that they cannot make two presses of the same shortcut
  // unequal.
  shortcut.modifierFlags = modifierFlags & kModifiers;
  shortcut.characters = typedCharacter(*key);
  // Both texts come from the table, not from what the press typed: Shift+4 stores "4" in each.
  shortcut.charactersIgnoringModifiers = shortcut.characters;
  return shortcut;
}

std::uint32_t KeyboardShortcut::keysym() const {
  const Key* key = keyWithCode(keyCode);
  // No key in the table has keysym 0, so it cannot be mistaken for a real one.
  return key ? key->keysym : 0;
}

std::string KeyboardShortcut::keyName() const {
  const Key* key = keyWithCode(keyCode);
  return key ? key->name : "";
}

std::string KeyboardShortcut::accelerator() const {
  const Key* key = keyWithCode(keyCode);
  // Leaves before any modifier is added, so an unknown key never yields modifiers alone.
  if (!key) return {};
  std::string text;
  if (modifierFlags & kShift) text += "<Shift>";
  if (modifierFlags & kControl) text += "<Control>";
  if (modifierFlags & kAlt) text += "<Alt>";
  if (modifierFlags & kSuper) text += "<Super>";
  return text + key->name;
}

// Shift+Control with key code 0x18 reads "Ctrl+Shift+=" here but "<Shift><Control>equal" in
// accelerator(). An unknown key still shows its modifiers, as in "Ctrl+?".
std::string KeyboardShortcut::displayText() const {
  const Key* key = keyWithCode(keyCode);
  std::string text;
  if (modifierFlags & kControl) text += "Ctrl+";
  if (modifierFlags & kAlt) text += "Alt+";
  if (modifierFlags & kShift) text += "Shift+";
  if (modifierFlags & kSuper) text += "Super+";
  return text + (key ? key->label : "?");
}

// '4' finds key code 0x15; the flags are 262144 + 524288 + 1048576 = 1835008, and both texts are
// "4".
KeyboardShortcut KeyboardShortcut::defaultCaptureShortcut() { return digitShortcut('4'); }
// '5' is key code 0x17, not 0x16, which is the 6 key: the codes do not follow the digits' order.
KeyboardShortcut KeyboardShortcut::defaultCopyShortcut() { return digitShortcut('5'); }

}  // namespace pictova
