#pragma once

#include <array>
#include <memory>
#include <string>

#include "foundation/SettingsStore.h"
#include "ui/GObjectPtr.h"
#include "ui/hotkeys/HotkeyRecorderDelegate.h"

typedef struct _GtkWidget GtkWidget;

namespace pictova {

class GlobalShortcuts;
class HotkeyRecorder;

// The shortcut rows of the preferences window: for capture-and-edit and for capture-and-copy a
// label, a recorder holding the current shortcut and a switch bound to the shortcut's enabled
// setting. The switch takes effect at once (GlobalShortcuts registers again when the setting
// changes). A refused shortcut brings the "Conflict global hotkey" alert and the recorder shows
// the stored shortcut again; so does a cleared recorder.
class ShortcutPreferencesSection final : private HotkeyRecorderDelegate {
 public:
  ShortcutPreferencesSection(SettingsStore& settings, GlobalShortcuts& shortcuts);
  ~ShortcutPreferencesSection();
  ShortcutPreferencesSection(const ShortcutPreferencesSection&) = delete;
  ShortcutPreferencesSection& operator=(const ShortcutPreferencesSection&) = delete;

  // The rows, for the preferences window to place.
  GtkWidget* widget() const { return grid_.get(); }
  // The capture-and-edit recorder ("take-and-open-editor") and the capture-and-copy one.
  HotkeyRecorder& hotkeyRecorder() { return *rows_[0].recorder; }
  HotkeyRecorder& copyHotkeyRecorder() { return *rows_[1].recorder; }
  GtkWidget* enabledSwitch(std::size_t row) const { return rows_[row].enabled.get(); }

 private:
  struct Row {
    std::unique_ptr<HotkeyRecorder> recorder;
    GObjectPtr<GtkWidget> enabled;
    std::string enabledKey;
    SettingsStore::Connection observer;
  };

  void shortcutAccepted(const std::string& shortcutID, const KeyboardShortcut& shortcut) override;
  void shortcutRejected(const std::string& shortcutID, const std::string& message) override;
  void shortcutCleared(const std::string& shortcutID) override;
  void resetRecorder(const std::string& shortcutID);
  static void onSwitchChanged(GtkWidget* widget, void* property, void* self);

  SettingsStore& settings_;
  GlobalShortcuts& shortcuts_;
  GObjectPtr<GtkWidget> grid_;
  std::array<Row, 2> rows_;
};

}  // namespace pictova
