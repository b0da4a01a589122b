/*
 * Writes a shortcut as desktop key text by walking one table of modifiers and appending the key's
 * name; the two syntaxes differ only in the table column they read.
 */
#include "ui/hotkeys/DesktopKeySyntax.h"

namespace pictova {
namespace {

struct Modifier {
  std::int64_t flag;
  const char* sway;
  const char* gnome;
};

// In the order the user reads them (Ctrl, Alt, Shift, Super).
constexpr Modifier kModifiers[] = {
    {KeyboardShortcut::kControl, "Ctrl+", "<Control>"},
    {KeyboardShortcut::kAlt, "Alt+", "<Alt>"},
    {KeyboardShortcut::kShift, "Shift+", "<Shift>"},
    {KeyboardShortcut::kSuper, "Mod4+", "<Super>"},
};

}  // namespace

std::string DesktopKeySyntax::sway(const KeyboardShortcut& shortcut) {
  const std::string key = shortcut.keyName();
  // Without this check an unknown key would leave a text of modifiers alone, such as "Ctrl+".
  if (key.empty()) return {};
  std::string text;
  for (const Modifier& modifier : kModifiers)
    if (shortcut.modifierFlags & modifier.flag) text += modifier.sway;
  return text + key;
}

std::string DesktopKeySyntax::gnome(const KeyboardShortcut& shortcut) {
  const std::string key = shortcut.keyName();
  if (key.empty()) return {};
  // Table order decides the text: Super and Control with key "4" give "<Control><Super>4".
  std::string text;
  for (const Modifier& modifier : kModifiers)
    if (shortcut.modifierFlags & modifier.flag) text += modifier.gnome;
  return text + key;
}

}  // namespace pictova
