/*
 * Judges a shortcut by fixed rules, without asking the system or keeping any state. The rules run
 * in order and the first one broken gives the reason.
 */
#include "ui/hotkeys/ShortcutValidator.h"

#include <array>

namespace pictova {
namespace {

constexpr std::int64_t kKeyC = 0x08;
constexpr std::int64_t kKeyS = 0x01;
constexpr std::int64_t kKeyW = 0x0D;
constexpr std::int64_t kKey0 = 0x1D;
constexpr std::int64_t kKeyEqual = 0x18;  // "+" with Shift
constexpr std::int64_t kKeyMinus = 0x1B;
constexpr std::int64_t kKeypadPlus = 0x45;
constexpr std::int64_t kKeypadMinus = 0x4E;
constexpr std::int64_t kKeyEscape = 0x35;

struct OwnShortcut {
  std::int64_t keyCode;
  std::int64_t modifiers;
};

constexpr std::int64_t kCtrl = KeyboardShortcut::kControl;
constexpr std::int64_t kCtrlShift = KeyboardShortcut::kControl | KeyboardShortcut::kShift;

// Copy, save, save as, close, actual size, zoom in and zoom out.
constexpr std::array kOwnShortcuts = {
    OwnShortcut{kKeyC, kCtrl},         OwnShortcut{kKeyS, kCtrl},         OwnShortcut{kKeyS, kCtrlShift},
    OwnShortcut{kKeyW, kCtrl},         OwnShortcut{kKey0, kCtrl},         OwnShortcut{kKeyEqual, kCtrl},
    OwnShortcut{kKeyEqual, kCtrlShift}, OwnShortcut{kKeypadPlus, kCtrl}, OwnShortcut{kKeyMinus, kCtrl},
    OwnShortcut{kKeypadMinus, kCtrl},
};

}  // namespace

// Escape is tested first, so it is refused with any modifiers. Masking out Shift leaves 0 for a
// plain or Shift-only key, which is refused, while Ctrl+Shift leaves the Ctrl bit and goes on to
// the table.
std::optional<std::string> ShortcutValidator::problem(const KeyboardShortcut& shortcut) {
  const std::int64_t modifiers = shortcut.modifiers();
  if (shortcut.keyCode == kKeyEscape) return "Escape closes Pictova's windows and cannot be part of a global shortcut.";
  if ((modifiers & ~KeyboardShortcut::kShift) == 0)
    return "A global shortcut needs at least one of Ctrl, Alt or Super.";
  // Key and modifiers must both match exactly: Ctrl+C is refused, but Ctrl+Alt+C is not in the
  // table and passes.
  for (const OwnShortcut& own : kOwnShortcuts)
    if (own.keyCode == shortcut.keyCode && own.modifiers == modifiers)
      return shortcut.displayText() + " is used by Pictova's own windows.";
  return std::nullopt;
}

}  // namespace pictova
