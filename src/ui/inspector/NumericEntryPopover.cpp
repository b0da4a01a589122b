/*
 * Shows a small popover with a text field and hands the typed text to a callback. The constructor
 * builds the widgets once, and popup() fills and opens them as often as needed. The text goes out
 * exactly as typed, with no check; wholeNumber is a separate static helper for turning such text
 * into an int.
 */
#include "ui/inspector/NumericEntryPopover.h"

#include <gtk/gtk.h>

#include <regex>

namespace pictova {

NumericEntryPopover::NumericEntryPopover(GtkWidget* anchor, const std::string& hint, Apply apply)
    : apply_(std::move(apply)) {
  // Our own reference keeps popover_ a valid pointer until the destructor drops it, even if GTK
  // destroys the popover earlier.
  popover_ = GTK_WIDGET(g_object_ref_sink(gtk_popover_new(anchor)));
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 6);
  gtk_container_set_border_width(GTK_CONTAINER(box), 10);
  GtkWidget* label = gtk_label_new(hint.c_str());
  gtk_label_set_xalign(GTK_LABEL(label), 0);
  entry_ = gtk_entry_new();
  // This is a hint to input methods and filters nothing: letters can still be typed.
  gtk_entry_set_input_purpose(GTK_ENTRY(entry_), GTK_INPUT_PURPOSE_DIGITS);
  gtk_entry_set_width_chars(GTK_ENTRY(entry_), 8);
  GtkWidget* button = gtk_button_new_with_mnemonic("_Apply");
  GtkWidget* line = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
  gtk_box_pack_start(GTK_BOX(line), entry_, TRUE, TRUE, 0);
  gtk_box_pack_start(GTK_BOX(line), button, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(box), label, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(box), line, FALSE, FALSE, 0);
  gtk_container_add(GTK_CONTAINER(popover_), box);
  gtk_widget_show_all(box);
  // The handlers go with the widgets, which this object destroys first.
  auto applied = +[](GtkWidget*, gpointer data) {
    auto* self = static_cast<NumericEntryPopover*>(data);
    // Copied before anything else runs, because GTK owns the returned buffer and may change it
    // with the entry.
    const std::string text = gtk_entry_get_text(GTK_ENTRY(self->entry_));
    gtk_popover_popdown(GTK_POPOVER(self->popover_));
    self->apply_(text);
  };
  g_signal_connect(button, "clicked", G_CALLBACK(applied), this);
  g_signal_connect(entry_, "activate", G_CALLBACK(applied), this);
}

NumericEntryPopover::~NumericEntryPopover() {
  gtk_widget_destroy(popover_);
  g_object_unref(popover_);
}

void NumericEntryPopover::popup(const std::string& value) {
  gtk_entry_set_text(GTK_ENTRY(entry_), value.c_str());
  gtk_popover_popup(GTK_POPOVER(popover_));
  // Under GTK's default settings an entry selects its text when it grabs focus, so typing replaces
  // the value.
  gtk_widget_grab_focus(entry_);
}

std::optional<int> NumericEntryPopover::wholeNumber(const std::string& text) {
  // Nine digits reach at most 999999999, which fits a 32-bit int, so stoi cannot overflow. " +15 "
  // gives 15; "12.5", "" and any ten-digit number give none.
  static const std::regex integer(R"(\s*[+-]?[0-9]{1,9}\s*)");
  if (!std::regex_match(text, integer)) return std::nullopt;
  return std::stoi(text);
}

}  // namespace pictova
