/*
 * Ties an entry to one setting and explains its state in a note below. Typing reaches onChanged,
 * which stores only a text that FileNameTemplate::problem accepts. The store's observer then calls
 * showStoredValue, which brings the entry into line with the setting and writes the note, so the
 * example always describes the stored template and not a refused one.
 */
#include "ui/preferences/FileNameTemplateField.h"

#include <gtk/gtk.h>

#include "ui/preferences/FileNameTemplate.h"

namespace pictova {

FileNameTemplateField::FileNameTemplateField(SettingsStore& store) : store_(store) {
  box_ = gtk_box_new(GTK_ORIENTATION_VERTICAL, 2);
  // New widgets start with a floating reference; sinking it makes this object an owner, whether or
  // not the box is ever put in a window.
  g_object_ref_sink(box_);
  entry_ = GTK_WIDGET(g_object_ref_sink(gtk_entry_new()));
  gtk_widget_set_name(entry_, "default-file-name");
  gtk_widget_set_tooltip_text(entry_, "The name of saved pictures; \".png\" is added unless it ends so");
  note_ = gtk_label_new(nullptr);
  gtk_widget_set_name(note_, "default-file-name-note");
  gtk_label_set_xalign(GTK_LABEL(note_), 0);
  gtk_label_set_ellipsize(GTK_LABEL(note_), PANGO_ELLIPSIZE_MIDDLE);
  gtk_style_context_add_class(gtk_widget_get_style_context(note_), "dim-label");
  gtk_box_pack_start(GTK_BOX(box_), entry_, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(box_), note_, FALSE, FALSE, 0);
  // Before the signal is connected, so that showing the setting does not store it again.
  showStoredValue();
  handler_ = g_signal_connect(entry_, "changed", G_CALLBACK(onChanged), this);
  observer_ = store_.observe(kKey, [this](const std::string&) { showStoredValue(); });
}

FileNameTemplateField::~FileNameTemplateField() {
  // No store change may call back into this object once its widgets start to go.
  observer_.disconnect();
  g_signal_handler_disconnect(entry_, handler_);
  gtk_widget_destroy(box_);
  g_object_unref(box_);
  g_object_unref(entry_);
}

void FileNameTemplateField::showStoredValue() {
  const std::string stored = store_.readString(kKey, kDefault);
  // An equal text is not set again, which would move the cursor while the user types.
  if (stored != gtk_entry_get_text(GTK_ENTRY(entry_))) {
    // Blocked so that a text coming from the store is not handled as typing.
    if (handler_) g_signal_handler_block(entry_, handler_);
    gtk_entry_set_text(GTK_ENTRY(entry_), stored.c_str());
    if (handler_) g_signal_handler_unblock(entry_, handler_);
    gtk_style_context_remove_class(gtk_widget_get_style_context(entry_), "error");
  }
  // Runs even when the entry was already right, as after typing, when only the note is out of
  // date. The stored text is checked too, since it can be set from elsewhere.
  if (const auto problem = FileNameTemplate::problem(stored)) {
    showNote(*problem);
  } else {
    showNote("For example: " + FileNameTemplate::preview(stored));
  }
}

void FileNameTemplateField::showNote(const std::string& text) { gtk_label_set_text(GTK_LABEL(note_), text.c_str()); }

void FileNameTemplateField::onChanged(GtkEditable* editable, void* self) {
  auto* field = static_cast<FileNameTemplateField*>(self);
  const std::string text = gtk_entry_get_text(GTK_ENTRY(editable));
  if (const auto problem = FileNameTemplate::problem(text)) {
    field->showNote(*problem + " The last good name stays in use.");
    gtk_style_context_add_class(gtk_widget_get_style_context(field->entry_), "error");
    return;
  }
  gtk_style_context_remove_class(gtk_widget_get_style_context(field->entry_), "error");
  // Storing it shows the example through the observer.
  field->store_.set(kKey, text);
}

}  // namespace pictova
