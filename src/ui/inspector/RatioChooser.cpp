/*
 * Builds the row of ratio buttons and reports a choice through the chosen_ callback, without
 * storing it. The ratio in force comes back through show(), which highlights one button and
 * remembers the template for the next opening of the sizes list. The custom popover is built once
 * and refilled from the store when opened, while the sizes list is built anew each time. Both the
 * fixed and the special buttons are kept in buttons_, which show() and button() search.
 */
#include "ui/inspector/RatioChooser.h"

#include <gtk/gtk.h>

#include "foundation/SettingsStore.h"
#include "ui/GuardedSignal.h"
#include "ui/inspector/ChoiceStyle.h"

namespace pictova {

RatioChooser::RatioChooser(SettingsStore& store, Chosen chosen) : store_(store), chosen_(std::move(chosen)) {
  GtkWidget* line = gtk_flow_box_new();
  gtk_flow_box_set_selection_mode(GTK_FLOW_BOX(line), GTK_SELECTION_NONE);
  // Equal minimum and maximum give four columns; the seven buttons make a row of four and a row of
  // three.
  gtk_flow_box_set_max_children_per_line(GTK_FLOW_BOX(line), 4);
  gtk_flow_box_set_min_children_per_line(GTK_FLOW_BOX(line), 4);
  gtk_flow_box_set_homogeneous(GTK_FLOW_BOX(line), TRUE);
  // Each with a mnemonic: Alt+A, Alt+4, Alt+3, Alt+6 and Alt+1.
  const std::pair<const char*, const char*> fixed[] = {
      {"auto", "_Auto"}, {"4:3", "_4:3"}, {"3:2", "_3:2"}, {"16:9", "1_6:9"}, {"1:1", "1:_1"}};
  for (const auto& [ratio, title] : fixed) {
    // A std::string copy for the lambda to keep, which also makes the comparison with "auto" below
    // compare text and not pointers.
    const std::string value = ratio;
    GtkWidget* button = gtk_button_new_with_mnemonic(title);
    gtk_style_context_add_class(gtk_widget_get_style_context(button), "pv-choice");
    gtk_widget_set_tooltip_text(button, value == "auto" ? "The screenshot's own shape" : ratio);
    // No template and typed false: the receiver takes this as replacing whatever template was in
    // force.
    onSignal(button, "clicked", alive_, [this, value] { chosen_(value, std::nullopt, false); });
    gtk_flow_box_insert(GTK_FLOW_BOX(line), button, -1);
    buttons_.push_back({value, "", button});
  }

  // The typed ratio: a popover with the stored value.
  GtkWidget* custom = gtk_button_new_with_label("Custom…");
  gtk_style_context_add_class(gtk_widget_get_style_context(custom), "pv-choice");
  gtk_widget_set_tooltip_text(custom, "A ratio such as 5:4, or an exact size such as 1200x800");
  customPopover_ = gtk_popover_new(custom);
  GtkWidget* popoverBox = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
  gtk_container_set_border_width(GTK_CONTAINER(popoverBox), 10);
  customEntry_ = gtk_entry_new();
  gtk_entry_set_width_chars(GTK_ENTRY(customEntry_), 12);
  GtkWidget* apply = gtk_button_new_with_mnemonic("_Apply");
  gtk_box_pack_start(GTK_BOX(popoverBox), customEntry_, TRUE, TRUE, 0);
  gtk_box_pack_start(GTK_BOX(popoverBox), apply, FALSE, FALSE, 0);
  gtk_container_add(GTK_CONTAINER(customPopover_), popoverBox);
  gtk_widget_show_all(popoverBox);
  // The field is refilled at each opening, so text typed earlier but not applied is dropped in
  // favour of the stored ratio.
  onSignal(custom, "clicked", alive_, [this] {
    gtk_entry_set_text(GTK_ENTRY(customEntry_), store_.readString("settings.ratio", "auto").c_str());
    gtk_popover_popup(GTK_POPOVER(customPopover_));
    gtk_widget_grab_focus(customEntry_);
  });
  auto applyRatio = [this] {
    // Copied before the popover closes and the callback runs, since the buffer belongs to the
    // entry. The text is passed on unchecked, even when empty.
    const std::string typed = gtk_entry_get_text(GTK_ENTRY(customEntry_));
    gtk_popover_popdown(GTK_POPOVER(customPopover_));
    chosen_(typed, std::nullopt, true);
  };
  onSignal(apply, "clicked", alive_, applyRatio);
  onSignal(customEntry_, "activate", alive_, applyRatio);
  gtk_flow_box_insert(GTK_FLOW_BOX(line), custom, -1);
  // The empty ratio keeps this entry out of button() lookups; show() finds it by its kind.
  buttons_.push_back({"", "custom", custom});

  // Sizes recommended for posts: a list by network, the chosen one highlighted.
  GtkWidget* templates = gtk_button_new_with_label("Social…");
  gtk_widget_set_tooltip_text(templates, "Recommended picture sizes of social networks");
  gtk_style_context_add_class(gtk_widget_get_style_context(templates), "pv-choice");
  onSignal(templates, "clicked", alive_, [this, templates] { showTemplates(templates); });
  gtk_flow_box_insert(GTK_FLOW_BOX(line), templates, -1);
  buttons_.push_back({"", "template", templates});
  // Takes a reference of our own, so root_ stays a valid pointer until the destructor releases it,
  // whatever container it is put in.
  root_ = GTK_WIDGET(g_object_ref_sink(line));
  gtk_widget_show_all(root_);
}


RatioChooser::~RatioChooser() {
  *alive_ = false;
  // Goes before root_, which contains the button this popover is normally anchored to.
  if (templatePopover_) gtk_widget_destroy(templatePopover_);
  gtk_widget_destroy(root_);
  g_object_unref(root_);
}

// Finds fixed ratios alone: "16:9" gives its button, while "", "5:4" and "custom" give nullptr.
GtkWidget* RatioChooser::button(const std::string& ratio) const {
  for (const auto& b : buttons_)
    if (!b.ratio.empty() && b.ratio == ratio) return b.widget;
  return nullptr;
}

void RatioChooser::show(const std::string& ratio, const std::optional<RatioTemplate>& ratioTemplate) {
  shownTemplate_ = ratioTemplate;
  // This list repeats the fixed buttons of the constructor and must be kept in step with them: a
  // ratio added there alone would light both its own button and Custom. An empty ratio counts as
  // "auto".
  const bool fixed = ratio.empty() || ratio == "auto" || ratio == "4:3" || ratio == "3:2" || ratio == "16:9" || ratio == "1:1";
  for (const auto& b : buttons_) {
    bool on = false;
    // A template wins over the ratio text. With a template set, a ratio of "1:1" lights Social and
    // not the 1:1 button; without one, "5:4" has no button of its own and lights Custom.
    if (ratioTemplate) on = b.kind == "template";
    else if (!b.ratio.empty()) on = b.ratio == (ratio.empty() ? "auto" : ratio);
    else if (b.kind == "custom") on = !fixed;
    highlightChoice(b.widget, on);
  }
}

void RatioChooser::showTemplates(GtkWidget* anchor) {
  // The old list is thrown away, so the new one takes its highlight from the present
  // shownTemplate_.
  if (templatePopover_) gtk_widget_destroy(templatePopover_);
  templatePopover_ = gtk_popover_new(anchor);
  GtkWidget* rows = gtk_grid_new();
  gtk_grid_set_row_spacing(GTK_GRID(rows), 4);
  gtk_grid_set_column_spacing(GTK_GRID(rows), 8);
  gtk_container_set_border_width(GTK_CONTAINER(rows), 12);
  int row = 0;
  // Shared by the click handlers below. They run after the loops have filled it, so a click on an
  // early button still reaches the later ones.
  auto buttons = std::make_shared<std::vector<GtkWidget*>>();
  for (const RatioPlatform& platform : ratioPlatforms()) {
    GtkWidget* heading = gtk_label_new(platform.name.c_str());
    gtk_label_set_xalign(GTK_LABEL(heading), 0);
    gtk_style_context_add_class(gtk_widget_get_style_context(heading), "pv-inspector-section");
    gtk_grid_attach(GTK_GRID(rows), heading, 0, row++, 2, 1);
    for (const RatioTemplate& choice : platform.templates) {
      GtkWidget* name = gtk_label_new(choice.name.c_str());
      gtk_label_set_xalign(GTK_LABEL(name), 1);
      gtk_widget_set_hexpand(name, TRUE);
      const std::string title = std::to_string(choice.size.w) + ":" + std::to_string(choice.size.h);
      GtkWidget* button = gtk_button_new_with_label(title.c_str());
      gtk_button_set_relief(GTK_BUTTON(button), GTK_RELIEF_NONE);
      gtk_style_context_add_class(gtk_widget_get_style_context(button), "pv-choice");
      // An empty shownTemplate_ equals no choice, so nothing is highlighted when no template is in
      // force.
      highlightChoice(button, shownTemplate_ == choice);
      buttons->push_back(button);
      // The list stays open: the choice moves the highlight.
      onSignal(button, "clicked", alive_, [this, choice, button, buttons] {
        // show() updates the buttons in buttons_ and not those in this list, so the highlight is
        // moved here by hand.
        for (GtkWidget* other : *buttons) highlightChoice(other, other == button);
        chosen_(choice.ratioValue(), choice, false);
      });
      gtk_grid_attach(GTK_GRID(rows), name, 0, row, 1, 1);
      // The row advances after the button, which puts the name and its button on the same line; a
      // heading spans both columns of its own row.
      gtk_grid_attach(GTK_GRID(rows), button, 1, row++, 1, 1);
    }
  }
  GtkWidget* scroller = gtk_scrolled_window_new(nullptr, nullptr);
  // There is no sideways scrolling, so the natural width is passed on below to let the popover
  // grow as wide as the rows.
  gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroller), GTK_POLICY_NEVER, GTK_POLICY_AUTOMATIC);
  gtk_scrolled_window_set_min_content_height(GTK_SCROLLED_WINDOW(scroller), 360);
  gtk_scrolled_window_set_propagate_natural_width(GTK_SCROLLED_WINDOW(scroller), TRUE);
  gtk_container_add(GTK_CONTAINER(scroller), rows);
  gtk_container_add(GTK_CONTAINER(templatePopover_), scroller);
  // Shows the contents alone; the popover itself appears with the popup call.
  gtk_widget_show_all(scroller);
  gtk_popover_popup(GTK_POPOVER(templatePopover_));
}

}  // namespace pictova
