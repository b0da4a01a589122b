#include "ui/status/StatusMenu.h"

#include <gtk/gtk.h>

#include "foundation/Log.h"

namespace pictova {

StatusMenu::StatusMenu(GActionGroup* actions) : actions_(actions) {
  menu_ = gtk_menu_new();
  g_object_ref_sink(menu_);
  for (const StatusMenuEntry& entry : model_.entries()) {
    GtkWidget* item = entry.isSeparator() ? gtk_separator_menu_item_new() : gtk_menu_item_new_with_label("");
    if (!entry.isSeparator()) g_signal_connect(item, "activate", G_CALLBACK(onActivate), this);
    gtk_menu_shell_append(GTK_MENU_SHELL(menu_), item);
    items_.push_back(item);
  }
  refresh();
  gtk_widget_show_all(menu_);
}

StatusMenu::~StatusMenu() {
  for (GtkWidget* item : items_) g_signal_handlers_disconnect_by_data(item, this);
  gtk_widget_destroy(menu_);
  g_object_unref(menu_);
}

GtkMenu* StatusMenu::menu() const { return GTK_MENU(menu_); }

void StatusMenu::setCaptureShortcutText(const std::string& shortcutText) {
  model_.setCaptureShortcutText(shortcutText);
  refresh();
}

void StatusMenu::setDetectedTexts(const std::vector<std::string>& texts) {
  model_.setDetectedTexts(texts);
  refresh();
}

void StatusMenu::refresh() {
  const auto& entries = model_.entries();
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (entries[i].isSeparator()) continue;
    // Recognised text is shown as it is: no underline marks, no markup.
    gtk_menu_item_set_use_underline(GTK_MENU_ITEM(items_[i]), FALSE);
    gtk_menu_item_set_label(GTK_MENU_ITEM(items_[i]), entries[i].label.c_str());
    gtk_widget_set_sensitive(items_[i], entries[i].enabled);
  }
}

void StatusMenu::onActivate(GtkWidget* item, StatusMenu* self) {
  const auto& entries = self->model_.entries();
  for (std::size_t i = 0; i < self->items_.size(); ++i) {
    if (self->items_[i] != item) continue;
    const StatusMenuEntry& entry = entries[i];
    GVariant* parameter = nullptr;
    if (entry.target) parameter = g_variant_new_int32(*entry.target);
    if (entry.flag) {
      // Alt held on a click of the fallback tray menu: the same without its second step.
      GdkModifierType state{};
      const bool alt = gtk_get_current_event_state(&state) && (state & GDK_MOD1_MASK);
      parameter = g_variant_new_boolean(*entry.flag && !alt);
    }
    // The action, not the label: a label can be recognised text, which stays out of the log.
    PLOG_INFO("Status menu: {}", entry.action);
    g_action_group_activate_action(self->actions_, entry.action.c_str(), parameter);
    return;
  }
}

}  // namespace pictova
