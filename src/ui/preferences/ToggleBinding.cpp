/*
 * Ties a check box to one stored boolean through a GTK signal handler and a store observer. A
 * click runs onToggled, which writes the store and then calls the owner's callback. A store change
 * runs showStoredValue, which moves the box with the handler blocked, so the change is not written
 * back or reported as a click.
 */
#include "ui/preferences/ToggleBinding.h"

#include <gtk/gtk.h>

namespace pictova {

ToggleBinding::ToggleBinding(GtkWidget* toggle, SettingsStore& store, std::string key, bool fallback,
                             std::function<void(bool)> onUserChange)
    : toggle_(GTK_WIDGET(g_object_ref(toggle))),
      store_(store),
      key_(std::move(key)),
      fallback_(fallback),
      onUserChange_(std::move(onUserChange)) {
  // Runs before the handler is connected, so setting the box for the first time does not count as
  // a click.
  showStoredValue();
  handler_ = g_signal_connect(toggle_, "toggled", G_CALLBACK(onToggled), this);
  observer_ = store_.observe(key_, [this](const std::string&) { showStoredValue(); });
}

ToggleBinding::~ToggleBinding() {
  // The observer's callback captures this and uses toggle_, so it goes before the widget is
  // released.
  observer_.disconnect();
  // A widget destroyed with its window has lost its handlers already.
  if (g_signal_handler_is_connected(toggle_, handler_)) g_signal_handler_disconnect(toggle_, handler_);
  g_object_unref(toggle_);
}

void ToggleBinding::showStoredValue() {
  const bool on = store_.readBool(key_, fallback_);
  auto* button = GTK_TOGGLE_BUTTON(toggle_);
  // After a click the box already matches the store, so an observer call caused by our own write
  // ends here.
  if (gtk_toggle_button_get_active(button) == on) return;
  if (handler_) g_signal_handler_block(toggle_, handler_);
  gtk_toggle_button_set_active(button, on);
  if (handler_) g_signal_handler_unblock(toggle_, handler_);
}

void ToggleBinding::onToggled(GtkToggleButton* button, void* self) {
  auto* binding = static_cast<ToggleBinding*>(self);
  const bool on = gtk_toggle_button_get_active(button);
  binding->store_.set(binding->key_, on);
  if (binding->onUserChange_) binding->onUserChange_(on);
}

}  // namespace pictova
