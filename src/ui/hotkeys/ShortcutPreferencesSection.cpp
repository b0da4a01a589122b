/*
 * Builds the preferences grid for the two shortcuts and keeps it in step with the settings. Each
 * switch writes its enabled setting, and an observer carries changes of that setting back to the
 * switch. A recorder's outcome arrives through the delegate methods, which either pass the
 * shortcut on to GlobalShortcuts or put the stored one back. The configuration lines are worked
 * out afresh from the settings and current shortcuts whenever one of these changes here.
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

// The order matters: row 0 is what hotkeyRecorder() returns and row 1 what copyHotkeyRecorder()
// returns. The constructor indexes this table by the position in rows_, so both need the same
// length.
constexpr RowText kRows[] = {
    {GlobalShortcuts::kCaptureID, "Take screenshot and open the editor:", "global-hotkey-enabled"},
    {GlobalShortcuts::kCopyID, "Take screenshot and copy it:", "take-and-copy-to-clipboard-hotkey-enabled"},
};

}  // namespace

ShortcutPreferencesSection::ShortcutPreferencesSection(SettingsStore& settings, GlobalShortcuts& shortcuts)
    : settings_(settings), shortcuts_(shortcuts), offersRecorders_(shortcuts.backend().recordable()) {
  // New GTK widgets start with a floating reference; sinking it makes the reference held here a
  // real one, so the widget lives on whether or not a container holds it.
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
    // The program's own shortcuts are suspended while a recording lasts, so that their keys can be
    // typed into the recorder. The listener hears the end of a recording however it comes, which
    // pairs each suspend with a resume.
    row.recorder->setRecordingListener([this](bool recording) {
      if (recording) {
        shortcuts_.suspend();
      } else {
        shortcuts_.resume();
      }
    });
    row.enabledKey = text.enabledKey;

    row.enabled.reset(GTK_WIDGET(g_object_ref_sink(gtk_switch_new())));
    gtk_widget_set_valign(row.enabled.get(), GTK_ALIGN_CENTER);
    // Set before the signal is connected, so showing the stored state does not run
    // onSwitchChanged. A setting that was never stored counts as on.
    gtk_switch_set_active(GTK_SWITCH(row.enabled.get()), settings_.readBool(row.enabledKey, true));
    g_signal_connect(row.enabled.get(), "notify::active", G_CALLBACK(onSwitchChanged), this);
    GtkWidget* toggle = row.enabled.get();
    // The comparison here and the one in onSwitchChanged stop the switch and the setting from
    // setting each other off in a circle. The lambda holds a plain pointer to the switch, which
    // the row keeps alive.
    row.observer = settings_.observe(row.enabledKey, [this, toggle, key = row.enabledKey](const std::string&) {
      const bool enabled = settings_.readBool(key, true);
      if (gtk_switch_get_active(GTK_SWITCH(toggle)) != enabled) gtk_switch_set_active(GTK_SWITCH(toggle), enabled);
      refreshConfigurationLines();
    });

    // Without recorders the row's widgets still exist, just not in the grid, so the accessors and
    // the destructor need no special case.
    if (!offersRecorders_) continue;
    GtkWidget* label = gtk_label_new(text.label);
    gtk_widget_set_halign(label, GTK_ALIGN_END);
    const int top = static_cast<int>(i);
    gtk_grid_attach(GTK_GRID(grid_.get()), label, 0, top, 1, 1);
    gtk_grid_attach(GTK_GRID(grid_.get()), row.recorder->widget(), 1, top, 1, 1);
    gtk_grid_attach(GTK_GRID(grid_.get()), row.enabled.get(), 2, top, 1, 1);
  }

  // How the desktop holds the shortcuts, under the rows (or in their place).
  const HotkeyBackend& backend = shortcuts_.backend();
  int top = offersRecorders_ ? static_cast<int>(rows_.size()) : 0;
  if (const std::string note = backend.bindingNote(); !note.empty()) {
    note_.reset(GTK_WIDGET(g_object_ref_sink(gtk_label_new(note.c_str()))));
    gtk_label_set_line_wrap(GTK_LABEL(note_.get()), TRUE);
    gtk_label_set_max_width_chars(GTK_LABEL(note_.get()), 60);
    gtk_label_set_xalign(GTK_LABEL(note_.get()), 0);
    gtk_grid_attach(GTK_GRID(grid_.get()), note_.get(), 0, top++, 3, 1);
  }
  if (const std::string file = backend.configurationFile(); offersRecorders_ && !file.empty()) {
    const std::string introText = "To have them before Pictova starts, add to " + file + ":";
    GtkWidget* intro = gtk_label_new(introText.c_str());
    gtk_label_set_xalign(GTK_LABEL(intro), 0);
    gtk_label_set_line_wrap(GTK_LABEL(intro), TRUE);
    gtk_grid_attach(GTK_GRID(grid_.get()), intro, 0, top++, 3, 1);
    lines_.reset(GTK_WIDGET(g_object_ref_sink(gtk_label_new(nullptr))));
    gtk_label_set_selectable(GTK_LABEL(lines_.get()), TRUE);
    gtk_label_set_xalign(GTK_LABEL(lines_.get()), 0);
    // Wrapped anywhere: a path has no spaces to wrap at, and every character of it counts.
    gtk_label_set_line_wrap(GTK_LABEL(lines_.get()), TRUE);
    gtk_label_set_line_wrap_mode(GTK_LABEL(lines_.get()), PANGO_WRAP_CHAR);
    gtk_label_set_max_width_chars(GTK_LABEL(lines_.get()), 60);
    gtk_style_context_add_class(gtk_widget_get_style_context(lines_.get()), "monospace");
    copy_.reset(GTK_WIDGET(g_object_ref_sink(gtk_button_new_with_label("Copy"))));
    gtk_widget_set_valign(copy_.get(), GTK_ALIGN_CENTER);
    g_signal_connect(copy_.get(), "clicked", G_CALLBACK(onCopyClicked), this);
    // The text and its button share a grid line, so only the second call moves on to the next.
    gtk_grid_attach(GTK_GRID(grid_.get()), lines_.get(), 0, top, 2, 1);
    gtk_grid_attach(GTK_GRID(grid_.get()), copy_.get(), 2, top++, 1, 1);
    // Comes after both widgets are made, since it sets the label's text and the button's
    // sensitivity together.
    refreshConfigurationLines();
  }
  gtk_widget_show_all(grid_.get());
}

// The grid may outlive this object if a container still holds it, so each handler that points here
// is disconnected. The delegate is taken away before the recording is cancelled: no outcome
// reaches this object any more, while the recording listener still runs and resumes the shortcuts.
ShortcutPreferencesSection::~ShortcutPreferencesSection() {
  if (copy_) g_signal_handlers_disconnect_by_data(copy_.get(), this);
  for (Row& row : rows_) {
    row.observer.disconnect();
    g_signal_handlers_disconnect_by_data(row.enabled.get(), this);
    row.recorder->setDelegate(nullptr);
    row.recorder->cancelRecording();
  }
}

// One handler serves both switches and finds its row by the widget. The setting is written only
// when it differs, so a change that came from the setting is not stored again.
void ShortcutPreferencesSection::onSwitchChanged(GtkWidget* widget, void*, void* self) {
  auto* section = static_cast<ShortcutPreferencesSection*>(self);
  for (const Row& row : section->rows_)
    if (row.enabled.get() == widget) {
      const bool enabled = gtk_switch_get_active(GTK_SWITCH(widget));
      if (section->settings_.readBool(row.enabledKey, true) != enabled) section->settings_.set(row.enabledKey, enabled);
    }
}

// The shortcut is accepted first because the configuration lines are built from the current
// shortcuts.
void ShortcutPreferencesSection::shortcutAccepted(const std::string& shortcutID, const KeyboardShortcut& shortcut) {
  shortcuts_.accept(shortcutID, shortcut);
  refreshConfigurationLines();
}

// Disabled shortcuts and empty lines are left out. The newline goes between lines only, so the
// result has none at its end and is empty when nothing is enabled.
std::string ShortcutPreferencesSection::configurationText() const {
  std::string text;
  for (const RowText& row : kRows) {
    if (!settings_.readBool(row.enabledKey, true)) continue;
    const std::string line = shortcuts_.backend().configurationLine(shortcuts_.currentShortcut(row.shortcutID),
                                                                    GlobalShortcuts::commandFor(row.shortcutID));
    if (line.empty()) continue;
    if (!text.empty()) text += '\n';
    text += line;
  }
  return text;
}

// Runs on every change of an enabled setting, also where the desktop has no configuration file and
// the label was never made. The button is greyed out when there is nothing to copy.
void ShortcutPreferencesSection::refreshConfigurationLines() {
  if (!lines_) return;
  const std::string text = configurationText();
  gtk_label_set_text(GTK_LABEL(lines_.get()), text.c_str());
  gtk_widget_set_sensitive(copy_.get(), !text.empty());
}

// Copies freshly built text, not the label's, and ends it with a newline so the last line is
// complete where it is pasted. The length -1 has GTK measure the string itself.
void ShortcutPreferencesSection::onCopyClicked(GtkWidget*, void* self) {
  const std::string text = static_cast<ShortcutPreferencesSection*>(self)->configurationText() + "\n";
  gtk_clipboard_set_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), text.c_str(), -1);
}

void ShortcutPreferencesSection::shortcutRejected(const std::string& shortcutID, const std::string& message) {
  resetRecorder(shortcutID);
  shortcuts_.showConflict(message);
}

// Clearing stores nothing: the recorder goes back to the current shortcut, and turning a shortcut
// off is left to its switch.
void ShortcutPreferencesSection::shortcutCleared(const std::string& shortcutID) { resetRecorder(shortcutID); }

void ShortcutPreferencesSection::resetRecorder(const std::string& shortcutID) {
  for (Row& row : rows_)
    if (row.recorder->shortcutID() == shortcutID) row.recorder->setShortcut(shortcuts_.currentShortcut(shortcutID));
}

}  // namespace pictova
