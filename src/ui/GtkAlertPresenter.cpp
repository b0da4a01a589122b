#include "ui/GtkAlertPresenter.h"

#include <gtk/gtk.h>

#include <algorithm>

namespace pictova {
namespace {

GtkMessageType messageType(AlertStyle style) {
  switch (style) {
    case AlertStyle::informational: return GTK_MESSAGE_INFO;
    case AlertStyle::warning: return GTK_MESSAGE_WARNING;
    case AlertStyle::critical: return GTK_MESSAGE_ERROR;
  }
  return GTK_MESSAGE_WARNING;
}

}  // namespace

struct GtkAlertPresenter::OpenAlert {
  GtkAlertPresenter* presenter;
  GtkWidget* dialog;
  OnceCallback<std::optional<std::size_t>> completion;
};

GtkAlertPresenter::GtkAlertPresenter(GtkWindow* parent) : parent_(parent) {
  if (parent_) g_object_add_weak_pointer(G_OBJECT(parent_), reinterpret_cast<gpointer*>(&parent_));
}

GtkAlertPresenter::~GtkAlertPresenter() {
  while (!open_.empty()) close(open_.front().get(), std::nullopt);
  if (parent_) g_object_remove_weak_pointer(G_OBJECT(parent_), reinterpret_cast<gpointer*>(&parent_));
}

void GtkAlertPresenter::runAlert(const AlertRequest& request, OnceCallback<std::optional<std::size_t>> completion) {
  GtkWindow* parent = request.attachedToWindow ? parent_ : nullptr;
  // The texts go in as plain text: "%s" keeps them from being read as a format or as markup.
  GtkWidget* dialog = gtk_message_dialog_new(parent, parent ? GTK_DIALOG_DESTROY_WITH_PARENT : GtkDialogFlags(0),
                                             messageType(request.style), GTK_BUTTONS_NONE, "%s",
                                             request.messageText.c_str());
  if (!request.informativeText.empty())
    gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", request.informativeText.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), "");
  gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);

  std::vector<std::string> buttons = request.buttons;
  if (buttons.empty()) buttons.emplace_back("OK");
  // Added last to first, so that the default (first) button ends up at the right edge, where the
  // desktop's dialogs have their affirmative button. Labels are taken as they are, not as mnemonics.
  for (std::size_t index = buttons.size(); index-- > 0;) {
    GtkWidget* button = gtk_button_new_with_label(buttons[index].c_str());
    gtk_widget_set_can_default(button, TRUE);
    gtk_widget_show(button);
    gtk_dialog_add_action_widget(GTK_DIALOG(dialog), button, static_cast<int>(index));
  }
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), 0);

  auto alert = std::make_unique<OpenAlert>(OpenAlert{this, dialog, std::move(completion)});
  g_signal_connect(dialog, "response", G_CALLBACK(onResponse), alert.get());
  // Its parent window may take it along when it closes.
  g_signal_connect(dialog, "destroy", G_CALLBACK(onDestroy), alert.get());
  open_.push_back(std::move(alert));
  gtk_window_present(GTK_WINDOW(dialog));
}

std::vector<GtkWidget*> GtkAlertPresenter::openDialogs() const {
  std::vector<GtkWidget*> dialogs;
  for (const auto& alert : open_)
    if (alert->dialog) dialogs.push_back(alert->dialog);
  return dialogs;
}

void GtkAlertPresenter::onResponse(GtkWidget*, int response, void* data) {
  auto* alert = static_cast<OpenAlert*>(data);
  std::optional<std::size_t> button;
  if (response >= 0) button = static_cast<std::size_t>(response);
  alert->presenter->close(alert, button);
}

void GtkAlertPresenter::onDestroy(GtkWidget*, void* data) {
  auto* alert = static_cast<OpenAlert*>(data);
  alert->dialog = nullptr;
  alert->presenter->close(alert, std::nullopt);
}

void GtkAlertPresenter::close(OpenAlert* alert, std::optional<std::size_t> button) {
  auto found = std::find_if(open_.begin(), open_.end(), [&](const auto& held) { return held.get() == alert; });
  if (found == open_.end()) return;
  std::unique_ptr<OpenAlert> closing = std::move(*found);
  open_.erase(found);
  if (closing->dialog) {
    g_signal_handlers_disconnect_by_data(closing->dialog, closing.get());
    gtk_widget_destroy(closing->dialog);
  }
  // Last: the completion may show another alert or destroy this presenter.
  auto completion = std::move(closing->completion);
  closing.reset();
  completion(button);
}

}  // namespace pictova
