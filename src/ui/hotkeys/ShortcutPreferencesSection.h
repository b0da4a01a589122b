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
// Where the shortcuts are the desktop's own key bindings, a line below says how they are made
// and, for sway, the configuration lines that bind them before the program starts, with a
// button that copies them. Where no way to bind them is known, the rows give way to one sentence
// naming the commands to bind in the desktop's keyboard settings.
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
  // Whether the recorder rows are shown.
  bool offersRecorders() const { return offersRecorders_; }
  // The line on how the shortcuts are held (none for the program's own key grabs), the
  // configuration lines and their Copy button (none unless the desktop has such a file).
  GtkWidget* bindingNote() const { return note_.get(); }
  GtkWidget* configurationLines() const { return lines_.get(); }
  GtkWidget* copyButton() const { return copy_.get(); }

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
  // The configuration lines of the enabled shortcuts, one a line.
  std::string configurationText() const;
  void refreshConfigurationLines();
  static void onSwitchChanged(GtkWidget* widget, void* property, void* self);
  static void onCopyClicked(GtkWidget* button, void* self);

  SettingsStore& settings_;
  GlobalShortcuts& shortcuts_;
  GObjectPtr<GtkWidget> grid_;
  std::array<Row, 2> rows_;
  bool offersRecorders_ = true;
  GObjectPtr<GtkWidget> note_;
  GObjectPtr<GtkWidget> lines_;
  GObjectPtr<GtkWidget> copy_;
};

}  // namespace pictova
