#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "foundation/KeyboardShortcut.h"
#include "foundation/SettingsStore.h"
#include "foundation/WeakGuard.h"
#include "ui/hotkeys/HotkeyBackend.h"

namespace pictova {

class AlertPresenter;

// The two global shortcuts: "take-and-open-editor" captures and opens the editor,
// "take-and-copy-to-clipbboard" (so spelled in stored preferences) captures and copies. Keeps
// their registrations, takes a recorded shortcut in or refuses it, and tells a listener the text
// of the capture shortcut when it changes. A change of an enabled setting takes effect at once.
// Main thread only.
class GlobalShortcuts {
 public:
  static constexpr const char* kCaptureID = "take-and-open-editor";
  static constexpr const char* kCopyID = "take-and-copy-to-clipbboard";

  struct Actions {
    std::function<void()> captureAndEdit;
    std::function<void()> captureAndCopy;
  };

  GlobalShortcuts(SettingsStore& settings, HotkeyBackend& backend, AlertPresenter& alerts, Actions actions);
  ~GlobalShortcuts();
  GlobalShortcuts(const GlobalShortcuts&) = delete;
  GlobalShortcuts& operator=(const GlobalShortcuts&) = delete;

  // Registers both shortcuts again from the settings: each enabled one from its stored shortcut,
  // or its default.
  void setupHotkey();
  // While a shortcut is being recorded the program's own shortcuts are let go, so that their
  // keys reach the recorder instead of starting a capture; resume registers them again.
  void suspend();
  void resume();

  // The stored shortcut of the id, or its default.
  KeyboardShortcut currentShortcut(const std::string& id) const;
  // Why the recorded shortcut cannot be used for the id, or nothing when it can.
  std::optional<std::string> validate(const std::string& id, const KeyboardShortcut& shortcut);
  // A recorded shortcut that passed validate: stored under the id's key, registered, told.
  void accept(const std::string& id, const KeyboardShortcut& shortcut);
  // Tells the user why a recorded shortcut was refused.
  void showConflict(const std::string& reason);

  // The capture shortcut as the user reads it ("Ctrl+Alt+Super+4").
  std::string captureShortcutText() const { return currentShortcut(kCaptureID).displayText(); }
  // Called with captureShortcutText() after each accepted change.
  void setCaptureShortcutListener(std::function<void(const std::string& text)> listener);

  // The program's subcommand that does what the id's shortcut does ("edit", "copy").
  static std::string commandFor(const std::string& id);
  // The backend holding the shortcuts, for what the preferences say about it.
  const HotkeyBackend& backend() const { return backend_; }

  // The live registrations (none while disabled).
  const HotkeyRegistration* hotKey() const { return hotKey_.get(); }
  const HotkeyRegistration* takeAndCopyToClipboardHotKey() const { return takeAndCopyToClipboardHotKey_.get(); }

 private:
  std::unique_ptr<HotkeyRegistration> registerFor(const std::string& id, const std::function<void()>& action);

  SettingsStore& settings_;
  HotkeyBackend& backend_;
  AlertPresenter& alerts_;
  Actions actions_;
  std::function<void(const std::string&)> captureShortcutListener_;
  int suspended_ = 0;
  std::unique_ptr<HotkeyRegistration> hotKey_;
  std::unique_ptr<HotkeyRegistration> takeAndCopyToClipboardHotKey_;
  SettingsStore::Connection enabledObservers_[2];
  WeakGuard guard_;  // last: invalidated first
};

}  // namespace pictova
