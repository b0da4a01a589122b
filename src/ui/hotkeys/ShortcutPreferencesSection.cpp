/*
 * Lays out one grid row for each entry of kRows and keeps it in step with GlobalShortcuts and the
 * settings store. A recorded shortcut is judged through GlobalShortcuts and comes back as a
 * delegate call: an accepted one is handed on, a refused or cleared one puts the current shortcut
 * back in the recorder. The switch and its setting are bound both ways, and each side writes only
 * when the two differ, which ends the echo.
 */
#include "ui/hotkeys/ShortcutPreferencesSection.h"

#include <gtk/gtk.h>

#include "ui/hotkeys/GlobalShortcuts.h"
#include "ui/hotkeys/HotkeyRecorder.h"

namespace pictova {
namespace {

struct RowText {
  const char* shortcutID;
  const char* label;
  const char* enabledKey;
};

// The order counts: it gives the grid rows, and the header's accessors take row 0 for the editor
// shortcut and row 1 for the copy one.
constexpr RowText kRows[] = {
    {GlobalShortcuts::kCaptureID, "Take screenshot and open the editor:", "global-hotkey-enabled"},
    {GlobalShortcuts::kCopyID, "Take screenshot and copy it:", "take-and-copy-to-clipboard-hotkey-enabled"},
};

}  // namespace

ShortcutPreferencesSection::ShortcutPreferencesSection(SettingsStore& settings, GlobalShortcuts& shortcuts)
    : settings_(settings), shortcuts_(shortcuts) {
  grid_.reset(GTK_WIDGET(g_object_ref_sink(gtk_grid_new())));
  gtk_grid_set_row_spacing(GTK_GRID(grid_.get()), 8);
  gtk_grid_set_column_spacing(GTK_GRID(grid_.get()), 12);
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    const RowText& text = kRows[i];
    Row& row = rows_[i];
    const std::string id = text.shortcutID;
    row.recorder = std::make_unique<HotkeyRecorder>(
        id, [this, id](const KeyboardShortcut& shortcut) { return shortcuts_.validate(id, shortcut); });
    row.recorder->setShortcut(shortcuts_.currentShortcut(id));
    row.recorder->setDelegate(this);
    // The end of a recording is reported however it comes, a cancel included, so a suspend is
    // followed by its resume.
    row.recorder->setRecordingListener([this](bool recording) {
      if (recording) {
        shortcuts_.suspend();
      } else {
        shortcuts_.resume();
      }
    });
    row.enabledKey = text.enabledKey;

    GtkWidget* label = gtk_label_new(text.label);
    gtk_widget_set_halign(label, GTK_ALIGN_END);
    row.enabled.reset(GTK_WIDGET(g_object_ref_sink(gtk_switch_new())));
    gtk_widget_set_valign(row.enabled.get(), GTK_ALIGN_CENTER);
    // Set before the signal is connected, so filling in the stored value does not run
    // onSwitchChanged. The fallback of true has to match the one in both handlers.
    gtk_switch_set_active(GTK_SWITCH(row.enabled.get()), settings_.readBool(row.enabledKey, true));
    g_signal_connect(row.enabled.get(), "notify::active", G_CALLBACK(onSwitchChanged), this);
    GtkWidget* toggle = row.enabled.get();
    row.observer = settings_.observe(row.enabledKey, [this, toggle, key = row.enabledKey](const std::string&) {
      const bool enabled = settings_.readBool(key, true);
      if (gtk_switch_get_active(GTK_SWITCH(toggle)) != enabled) gtk_switch_set_active(GTK_SWITCH(toggle), enabled);
    });

    const int top = static_cast<int>(i);
    gtk_grid_attach(GTK_GRID(grid_.get()), label, 0, top, 1, 1);
    gtk_grid_attach(GTK_GRID(grid_.get()), row.recorder->widget(), 1, top, 1, 1);
    gtk_grid_attach(GTK_GRID(grid_.get()), row.enabled.get(), 2, top, 1, 1);
  }
  gtk_widget_show_all(grid_.get());
}

// The widgets can outlive the section when a parent still holds them, so the callbacks that carry
// a plain `this` go first. The delegate is dropped before the cancel but the recording listener
// stays, so a recording cut short here still resumes the shortcuts.
ShortcutPreferencesSection::~ShortcutPreferencesSection() {
  for (Row& row : rows_) {
    row.observer.disconnect();
    g_signal_handlers_disconnect_by_data(row.enabled.get(), this);
    row.recorder->setDelegate(nullptr);
    row.recorder->cancelRecording();
  }
}

void ShortcutPreferencesSection::onSwitchChanged(GtkWidget* widget, void*, void* self) {
  auto* section = static_cast<ShortcutPreferencesSection*>(self);
  for (const Row& row : section->rows_)
    if (row.enabled.get() == widget) {
      const bool enabled = gtk_switch_get_active(GTK_SWITCH(widget));
      if (section->settings_.readBool(row.enabledKey, true) != enabled) section->settings_.set(row.enabledKey, enabled);
    }
}

void ShortcutPreferencesSection::shortcutAccepted(const std::string& shortcutID, const KeyboardShortcut& shortcut) {
  shortcuts_.accept(shortcutID, shortcut);
}

void ShortcutPreferencesSection::shortcutRejected(const std::string& shortcutID, const std::string& message) {
  resetRecorder(shortcutID);
  shortcuts_.showConflict(message);
}

void ShortcutPreferencesSection::shortcutCleared(const std::string& shortcutID) { resetRecorder(shortcutID); }

void ShortcutPreferencesSection::resetRecorder(const std::string& shortcutID) {
  for (Row& row : rows_)
    if (row.recorder->shortcutID() == shortcutID) row.recorder->setShortcut(shortcuts_.currentShortcut(shortcutID));
}

}  // namespace pictova
