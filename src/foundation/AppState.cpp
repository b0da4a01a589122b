/*
 * Answers the shortcuts and switches straight from the settings store and keeps no copy of its
 * own, so each call reads the store again.
 */
#include "foundation/AppState.h"

#include "foundation/SettingsStore.h"

namespace pictova {
namespace {

// The dictionary can be missing or can fail to convert to a shortcut; both cases end at the
// fallback, so callers need no error path.
KeyboardShortcut shortcutOr(const SettingsStore& store, const char* key, const KeyboardShortcut& fallback) {
  if (auto dictionary = store.readDictionary(key))
    if (auto shortcut = KeyboardShortcut::fromDictionary(*dictionary)) return *shortcut;
  return fallback;
}

}  // namespace

KeyboardShortcut AppState::captureShortcut() const {
  return shortcutOr(store_, "global-hotkey", KeyboardShortcut::defaultCaptureShortcut());
}

KeyboardShortcut AppState::copyShortcut() const {
  return shortcutOr(store_, "take-and-copy-to-clipboard-hotkey", KeyboardShortcut::defaultCopyShortcut());
}

bool AppState::captureShortcutEnabled() const { return store_.readBool("global-hotkey-enabled", true); }
bool AppState::copyShortcutEnabled() const { return store_.readBool("take-and-copy-to-clipboard-hotkey-enabled", true); }
bool AppState::showStatusIcon() const { return store_.readBool("show-status-icon", true); }

}  // namespace pictova
