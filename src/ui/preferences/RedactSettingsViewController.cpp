/*
 * Builds one grid with a colour button and a check box per redaction rule, and shows it in a fresh
 * popover at each opening. The grid is made on the first showPopover and outlives the popovers it
 * is moved between, so its widgets and bindings are kept. Rule switches store themselves through
 * ToggleBinding; the colour is stored by onColorSet and read back when the popover opens. The
 * delegate gets true after a rule click and false after a colour choice.
 */
#include "ui/preferences/RedactSettingsViewController.h"

#include <gtk/gtk.h>

#include <cmath>
#include <cstring>

#include "foundation/AnnotationDefaults.h"
#include "foundation/Color.h"
#include "foundation/SettingsStore.h"
#include "ui/preferences/PreferenceToggles.h"
#include "ui/preferences/ToggleBinding.h"

namespace pictova {

RedactSettingsViewController::RedactSettingsViewController(SettingsStore& store, RedactSettingsDelegate* delegate)
    : store_(store), delegate_(delegate) {}

RedactSettingsViewController::~RedactSettingsViewController() {
  // The bindings go first, so each one disconnects from its check box and from the store before
  // the widgets are destroyed.
  rules_.clear();
  if (popover_) {
    gtk_widget_destroy(popover_);
    g_object_unref(popover_);
  }
  // A grid still inside the popover was destroyed along with it; our own reference keeps the
  // pointer valid until the unref here.
  if (content_) {
    gtk_widget_destroy(content_);
    g_object_unref(content_);
  }
}

void RedactSettingsViewController::build() {
  content_ = gtk_grid_new();
  // Sinking the floating reference makes the grid ours, so taking it out of a popover does not
  // free it.
  g_object_ref_sink(content_);
  gtk_widget_set_name(content_, "redact-settings");
  gtk_container_set_border_width(GTK_CONTAINER(content_), 12);
  gtk_grid_set_row_spacing(GTK_GRID(content_), 6);
  gtk_grid_set_column_spacing(GTK_GRID(content_), 12);

  auto* colorLabel = gtk_label_new("Redaction colour");
  gtk_widget_set_halign(colorLabel, GTK_ALIGN_START);
  gtk_widget_set_hexpand(colorLabel, TRUE);
  colorButton_ = gtk_color_button_new();
  gtk_widget_set_name(colorButton_, "redact-color");
  gtk_color_chooser_set_use_alpha(GTK_COLOR_CHOOSER(colorButton_), FALSE);
  gtk_widget_set_tooltip_text(colorButton_, "The colour of redaction boxes, in this editor and in new ones");
  g_signal_connect(colorButton_, "color-set", G_CALLBACK(onColorSet), this);
  gtk_grid_attach(GTK_GRID(content_), colorLabel, 0, 0, 1, 1);
  gtk_grid_attach(GTK_GRID(content_), colorButton_, 1, 0, 1, 1);

  auto* heading = gtk_label_new("Redact automatically:");
  gtk_widget_set_halign(heading, GTK_ALIGN_START);
  gtk_grid_attach(GTK_GRID(content_), heading, 0, 1, 2, 1);
  // Rows 0 and 1 hold the colour and the heading, so the first rule lands in row 2 and each
  // further one in the next row.
  int row = 2;
  for (const PreferenceToggle& toggle : preferenceToggles()) {
    // Only redaction switches that depend on another switch get a check box; one with an empty
    // dependsOn is passed over.
    if (toggle.dependsOn.empty() || toggle.group != PreferenceGroup::redaction) continue;
    auto* check = gtk_check_button_new_with_label(std::string(toggle.label).c_str());
    gtk_widget_set_name(check, std::string(toggle.name).c_str());
    gtk_widget_set_tooltip_text(check, std::string(toggle.tooltip).c_str());
    gtk_widget_set_margin_start(check, 12);
    gtk_grid_attach(GTK_GRID(content_), check, 0, row++, 2, 1);
    // The callback captures this, which holds because rules_ owns the bindings and is emptied in
    // the destructor.
    rules_.push_back(std::make_unique<ToggleBinding>(check, store_, std::string(toggle.key), toggle.fallback,
                                                     [this](bool) {
                                                       if (delegate_) delegate_->onRedactSettingsChanged(true);
                                                     }));
  }
  gtk_widget_set_size_request(content_, kWidth, kHeight);
  gtk_widget_show_all(content_);
}

void RedactSettingsViewController::showStoredColor() {
  const std::string stored = AnnotationColorDefaults(store_).color(AnnotationColorType::Redact);
  // Stored text that does not parse as a colour is shown as black.
  const Color color = parseHexColor(stored).value_or(Color{0, 0, 0, 1});
  const GdkRGBA rgba{color.red, color.green, color.blue, 1.0};
  // GTK emits color-set for the user's choice only, so setting the colour here does not store it
  // again or call the delegate.
  gtk_color_chooser_set_rgba(GTK_COLOR_CHOOSER(colorButton_), &rgba);
}

void RedactSettingsViewController::showPopover(GtkWidget* sender) {
  if (!content_) build();
  // Unlike the rules, the colour has no observer, so a change made elsewhere is picked up here at
  // each opening.
  showStoredColor();
  if (popover_) {
    // The grid must leave the old popover first, because destroying a container destroys its
    // children too, and the same grid goes into the new popover below.
    if (gtk_widget_get_parent(content_) == popover_) gtk_container_remove(GTK_CONTAINER(popover_), content_);
    gtk_widget_destroy(popover_);
    g_object_unref(popover_);
  }
  popover_ = gtk_popover_new(sender);
  g_object_ref_sink(popover_);
  gtk_widget_set_name(popover_, "redact-settings-popover");
  gtk_popover_set_position(GTK_POPOVER(popover_), GTK_POS_LEFT);
  gtk_popover_set_modal(GTK_POPOVER(popover_), TRUE);
  gtk_container_add(GTK_CONTAINER(popover_), content_);
  gtk_popover_popup(GTK_POPOVER(popover_));
}

void RedactSettingsViewController::closePopover() {
  if (popover_) gtk_popover_popdown(GTK_POPOVER(popover_));
}

// Goes by the widget names set in build(), so it gives nullptr for an unknown name and for any
// name before the first opening.
GtkWidget* RedactSettingsViewController::ruleCheckBox(const char* name) const {
  for (const auto& rule : rules_) {
    if (std::strcmp(gtk_widget_get_name(rule->widget()), name) == 0) return rule->widget();
  }
  return nullptr;
}

void RedactSettingsViewController::onColorSet(GtkColorButton* button, void* self) {
  auto* controller = static_cast<RedactSettingsViewController*>(self);
  GdkRGBA rgba;
  gtk_color_chooser_get_rgba(GTK_COLOR_CHOOSER(button), &rgba);
  const std::string hex = hexColorString(Color{rgba.red, rgba.green, rgba.blue, 1.0});
  // Stored before the delegate is told, so a delegate that reads the colour back finds the new
  // one.
  AnnotationColorDefaults(controller->store_).setColor(hex, AnnotationColorType::Redact);
  if (controller->delegate_) controller->delegate_->onRedactSettingsChanged(false);
}

}  // namespace pictova
