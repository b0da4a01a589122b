/*
 * Shows one reusable popover whose text, button row and size are set again at each show. The
 * widgets are built on the first show and kept until destruction, so close only pops the bubble
 * down. The once id given to show stays in onceId_ until the next show, because the "Don't Show
 * Again" handler needs it later to write the setting. show does not read that setting, so the
 * decision whether to show a tooltip lies with its caller.
 */
#include "ui/preferences/TooltipPopover.h"

#include <gtk/gtk.h>

#include <cmath>

#include "foundation/SettingsStore.h"
#include "ui/preferences/OnboardingHint.h"
#include "ui/preferences/TooltipContentSize.h"

namespace pictova {

TooltipPopover::~TooltipPopover() {
  if (!popover_) return;
  gtk_widget_destroy(popover_);
  g_object_unref(popover_);
}

void TooltipPopover::build() {
  // Made without an anchor; show attaches it to a control before each popup.
  popover_ = gtk_popover_new(nullptr);
  // The popover is the one widget we hold a reference to; the label and the buttons are owned by
  // their containers and go with it.
  g_object_ref_sink(popover_);
  gtk_widget_set_name(popover_, "tooltip-popover");
  gtk_popover_set_modal(GTK_POPOVER(popover_), TRUE);  // transient: a click elsewhere closes it
  content_ = gtk_box_new(GTK_ORIENTATION_VERTICAL, 8);
  gtk_container_set_border_width(GTK_CONTAINER(content_), 10);
  label_ = gtk_label_new(nullptr);
  gtk_label_set_line_wrap(GTK_LABEL(label_), TRUE);
  gtk_label_set_line_wrap_mode(GTK_LABEL(label_), PANGO_WRAP_WORD_CHAR);
  gtk_label_set_xalign(GTK_LABEL(label_), 0);
  gtk_label_set_yalign(GTK_LABEL(label_), 0);
  gtk_box_pack_start(GTK_BOX(content_), label_, TRUE, TRUE, 0);
  buttons_ = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
  gtk_widget_set_halign(buttons_, GTK_ALIGN_END);
  dontShowAgain_ = gtk_button_new_with_label("Don't Show Again");
  gtk_widget_set_name(dontShowAgain_, "tooltip-dont-show-again");
  ok_ = gtk_button_new_with_label("OK");
  gtk_widget_set_name(ok_, "tooltip-ok");
  g_signal_connect(dontShowAgain_, "clicked", G_CALLBACK(onDontShowAgain), this);
  g_signal_connect(ok_, "clicked", G_CALLBACK(onOk), this);
  gtk_box_pack_start(GTK_BOX(buttons_), dontShowAgain_, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(buttons_), ok_, FALSE, FALSE, 0);
  gtk_box_pack_end(GTK_BOX(content_), buttons_, FALSE, FALSE, 0);
  gtk_container_add(GTK_CONTAINER(popover_), content_);
  // Shows the content but not the popover, so building does not open the bubble.
  gtk_widget_show_all(content_);
}

void TooltipPopover::show(GtkWidget* relativeTo, int side, const std::string& text,
                          std::optional<std::string> onceId) {
  if (!popover_) build();
  // The parameter is moved from here, so the lines below ask onceId_ instead.
  onceId_ = std::move(onceId);
  gtk_label_set_text(GTK_LABEL(label_), text.c_str());
  gtk_widget_set_visible(buttons_, onceId_.has_value());

  // The text's height when wrapped at the bubble's text width, in the label's own font.
  const double textWidth = TooltipContentSize::textWidth(kWidth);
  // A throwaway layout with the label's font and wrap mode gives the height before the bubble is
  // on screen.
  PangoLayout* layout = gtk_widget_create_pango_layout(label_, text.c_str());
  // Pango measures in units of 1/PANGO_SCALE: a bubble 300 wide wraps its text at 280 pixels,
  // passed as 280 * PANGO_SCALE.
  pango_layout_set_width(layout, static_cast<int>(textWidth * PANGO_SCALE));
  pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
  int textHeight = 0;
  pango_layout_get_pixel_size(layout, nullptr, &textHeight);
  g_object_unref(layout);
  // A text 17 pixels high without buttons comes to 37 and is raised to the minimum of 50.
  const auto size = TooltipContentSize::forText(textHeight, onceId_.has_value(), kWidth, kMinimumHeight);
  // The label gets a fixed width only; -1 leaves its height to GTK, and the computed height is
  // requested on the box around it.
  gtk_widget_set_size_request(label_, static_cast<int>(textWidth), -1);
  gtk_widget_set_size_request(content_, static_cast<int>(size.width), static_cast<int>(std::lround(size.height)));

  gtk_popover_set_relative_to(GTK_POPOVER(popover_), relativeTo);
  gtk_popover_set_position(GTK_POPOVER(popover_), static_cast<GtkPositionType>(side));
  gtk_popover_popup(GTK_POPOVER(popover_));
}

void TooltipPopover::close() {
  if (popover_) gtk_popover_popdown(GTK_POPOVER(popover_));
}

bool TooltipPopover::visible() const { return popover_ && gtk_widget_get_visible(popover_); }

void TooltipPopover::onDontShowAgain(GtkButton*, void* self) {
  auto* tooltip = static_cast<TooltipPopover*>(self);
  // The id is the one from the latest show, so the setting written belongs to the tooltip whose
  // button was clicked.
  if (tooltip->onceId_) tooltip->store_.set(OnboardingHint::oncePrefix() + *tooltip->onceId_, true);
  tooltip->close();
}

void TooltipPopover::onOk(GtkButton*, void* self) { static_cast<TooltipPopover*>(self)->close(); }

}  // namespace pictova
