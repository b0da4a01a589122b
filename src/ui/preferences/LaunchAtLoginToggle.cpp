/*
 * Makes a check box mirror the autostart state, which is asked of autostart_ and not remembered
 * here. A click goes through onToggled to setEnabled, and a failure sets the box back to what
 * autostart_ reports.
 */
#include "ui/preferences/LaunchAtLoginToggle.h"

#include <gtk/gtk.h>

#include "foundation/Log.h"

namespace pictova {

LaunchAtLoginToggle::LaunchAtLoginToggle(Autostart autostart, std::function<void(const std::string&)> onFailure)
    : autostart_(std::move(autostart)), onFailure_(std::move(onFailure)) {
  check_ = GTK_WIDGET(g_object_ref_sink(gtk_check_button_new_with_label("Launch at login")));
  gtk_widget_set_name(check_, "launch-at-login");
  gtk_widget_set_tooltip_text(check_, "Start Pictova when you log in to your desktop");
  // Before the signal is connected, so that showing the present state does not try to switch it.
  showEntryState();
  handler_ = g_signal_connect(check_, "toggled", G_CALLBACK(onToggled), this);
}

LaunchAtLoginToggle::~LaunchAtLoginToggle() {
  g_signal_handler_disconnect(check_, handler_);
  g_object_unref(check_);
}

void LaunchAtLoginToggle::setActive(bool on) {
  if (gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(check_)) == on) return;
  // Setting the box from code emits toggled as well; unblocked, that would call setEnabled again.
  if (handler_) g_signal_handler_block(check_, handler_);
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(check_), on);
  if (handler_) g_signal_handler_unblock(check_, handler_);
}

void LaunchAtLoginToggle::showEntryState() { setActive(autostart_.isEnabled()); }

void LaunchAtLoginToggle::onToggled(GtkToggleButton* button, void* self) {
  auto* toggle = static_cast<LaunchAtLoginToggle*>(self);
  const bool wanted = gtk_toggle_button_get_active(button);
  std::string error;
  if (!toggle->autostart_.setEnabled(wanted, &error)) {
    PLOG_ERROR("Cannot switch launch at login {}: {}", wanted ? "on" : "off", error);
    // If switching on fails and the entry is still off, the tick is cleared. This comes before
    // onFailure_, so the box already shows the real state when the failure is reported.
    toggle->showEntryState();
    if (toggle->onFailure_) toggle->onFailure_(error);
  }
}

}  // namespace pictova
