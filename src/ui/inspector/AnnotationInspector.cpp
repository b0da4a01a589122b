/*
 * Builds the control groups for the annotation tools and carries values both ways. User changes go
 * from the signal handlers to AnnotationTools; show() brings a state back into the controls.
 * Setting a slider or a segment emits the same signals as a user's change, so show() raises
 * showing_ and those handlers stay quiet while it is up. Handlers are connected with the shared
 * alive_ flag, which the destructor clears before it takes the widgets down.
 */
#include "ui/inspector/AnnotationInspector.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <cmath>

#include "foundation/Log.h"
#include "ui/GuardedSignal.h"
#include "ui/inspector/BackgroundThumbnails.h"
#include "ui/inspector/NumericEntryPopover.h"

namespace pictova {

namespace {

constexpr const char* kWellName = "annotation-color-well";

// Puts the title at the left and the control at the right. The underscore in the title marks the
// letter that, with Alt, reaches the control, which is why the label needs to know its widget.
GtkWidget* labelled(const char* title, GtkWidget* control) {
  GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
  GtkWidget* label = gtk_label_new_with_mnemonic(title);
  gtk_label_set_xalign(GTK_LABEL(label), 0);
  gtk_label_set_mnemonic_widget(GTK_LABEL(label), control);
  gtk_box_pack_start(GTK_BOX(row), label, TRUE, TRUE, 0);
  gtk_box_pack_end(GTK_BOX(row), control, FALSE, FALSE, 0);
  return row;
}

}  // namespace

// The groups are packed in the order they are made here. Each starts hidden until show() names its
// type.
AnnotationInspector::AnnotationInspector(AnnotationTools& tools) : tools_(tools) {
  root_ = GTK_WIDGET(g_object_ref_sink(gtk_box_new(GTK_ORIENTATION_VERTICAL, 0)));

  GtkWidget* text = addGroup(AnnotationColorType::Text, "Text");
  addColorRow(text, &wells_[static_cast<std::size_t>(AnnotationColorType::Text)]);
  sizeButton_ = gtk_button_new_with_label("32");
  gtk_widget_set_name(sizeButton_, "text-size");
  gtk_button_set_relief(GTK_BUTTON(sizeButton_), GTK_RELIEF_NONE);
  gtk_widget_set_tooltip_text(sizeButton_, "Type a size from 8 to 256");
  onSignal(sizeButton_, "clicked", alive_, [this] { showTextSizeEntry(); });
  gtk_box_pack_start(GTK_BOX(text), labelled("_Size", sizeButton_), FALSE, FALSE, 0);
  // The slider ends at kTextSliderMax; a larger size can still come through the typed entry, so
  // the slider may stand at its end for a size it cannot express.
  sizeSlider_ = gtk_scale_new_with_range(GTK_ORIENTATION_HORIZONTAL, double(AnnotationTools::kMinTextSize),
                                         double(AnnotationTools::kTextSliderMax), 1);
  gtk_scale_set_draw_value(GTK_SCALE(sizeSlider_), FALSE);
  gtk_widget_set_tooltip_text(sizeSlider_, "Size of new text and of the selected text");
  onSignal(sizeSlider_, "value-changed", alive_, [this] {
    if (showing_) return;
    const auto size = static_cast<std::int64_t>(std::lround(gtk_range_get_value(GTK_RANGE(sizeSlider_))));
    // A slider at its end keeps a larger size typed in.
    if (size == AnnotationTools::kTextSliderMax && shownTextSize_ > size) return;
    tools_.textSizeRequested(size);
  });
  gtk_box_pack_start(GTK_BOX(text), sizeSlider_, FALSE, FALSE, 0);

  GtkWidget* redact = addGroup(AnnotationColorType::Redact, "Redact");
  redactModes_ = addSegments(redact, {"_Pixelate", "S_olid"}, &AnnotationTools::redactModeChosen);
  redactColorRow_ = addColorRow(redact, &wells_[static_cast<std::size_t>(AnnotationColorType::Redact)]);

  GtkWidget* arrow = addGroup(AnnotationColorType::Arrow, "Arrow");
  addColorRow(arrow, &wells_[static_cast<std::size_t>(AnnotationColorType::Arrow)]);
  arrowStyles_ = addSegments(arrow, {"_Normal", "_Left", "_Right"}, &AnnotationTools::arrowStyleChosen);
  arrowWeights_ = addSegments(arrow, {"S_mall", "M_edium", "L_arge"}, &AnnotationTools::arrowWeightChosen);

  GtkWidget* shape = addGroup(AnnotationColorType::Shape, "Shape");
  addColorRow(shape, &wells_[static_cast<std::size_t>(AnnotationColorType::Shape)]);

  // show_all makes the children visible first, then the group itself is hidden, so that show()
  // later needs to change only the group's own visibility.
  for (GtkWidget* group : groups_) {
    gtk_widget_show_all(group);
    gtk_widget_hide(group);
    // The window shows everything once when it is built; the groups stay as the tools say.
    gtk_widget_set_no_show_all(group, TRUE);
  }
  // Comes after the loop above, which had to show the row's children along with the group. From
  // here on show() decides about the row.
  gtk_widget_set_no_show_all(redactColorRow_, TRUE);
  gtk_widget_show(root_);
}

// The flag falls first, because destroying widgets can still emit signals. The entry popover is
// attached to sizeButton_, so it goes before the tree that holds the button. Destroying root_
// takes it out of any parent, and the unref then gives back the reference taken in the
// constructor.
AnnotationInspector::~AnnotationInspector() {
  *alive_ = false;
  sizeEntry_.reset();
  gtk_widget_destroy(root_);
  g_object_unref(root_);
}

// The group is stored under the numeric value of its type, as the wells are, so those values must
// stay within 0 to 3, the size of both arrays.
GtkWidget* AnnotationInspector::addGroup(AnnotationColorType type, const char* title) {
  GtkWidget* group = gtk_box_new(GTK_ORIENTATION_VERTICAL, 10);
  GtkWidget* label = gtk_label_new(title);
  gtk_label_set_xalign(GTK_LABEL(label), 0);
  gtk_style_context_add_class(gtk_widget_get_style_context(label), "pv-inspector-section");
  gtk_box_pack_start(GTK_BOX(group), label, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(root_), group, FALSE, FALSE, 0);
  groups_[static_cast<std::size_t>(type)] = group;
  return group;
}

// Stores the new colour button through `well` and returns the whole row, which lets the caller
// hide the label together with the button.
GtkWidget* AnnotationInspector::addColorRow(GtkWidget* group, GtkWidget** well) {
  *well = gtk_color_button_new();
  gtk_widget_set_name(*well, kWellName);
  gtk_widget_set_size_request(*well, 44, 24);
  gtk_color_chooser_set_use_alpha(GTK_COLOR_CHOOSER(*well), FALSE);
  gtk_widget_set_tooltip_text(*well, "Colour of new annotations of this kind and of the selected one");
  GtkWidget* chosen = *well;
  // GTK emits color-set only when the user picks a colour, not when showColor() sets one, so this
  // handler needs no check of showing_.
  onSignal(chosen, "color-set", alive_, [this, chosen] { tools_.colorChosen(colorString(GTK_COLOR_CHOOSER(chosen))); });
  GtkWidget* row = labelled("_Colour", chosen);
  gtk_box_pack_start(GTK_BOX(group), row, FALSE, FALSE, 0);
  return row;
}

// Makes a linked line of radio buttons of which one is on, and reports the position of the chosen
// title to the given AnnotationTools method. The order of the titles is therefore the meaning of
// the index, and it has to agree with the indexes that show() receives.
std::vector<GtkWidget*> AnnotationInspector::addSegments(GtkWidget* group, std::initializer_list<const char*> titles,
                                                         void (AnnotationTools::*choose)(int)) {
  GtkWidget* line = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
  gtk_style_context_add_class(gtk_widget_get_style_context(line), GTK_STYLE_CLASS_LINKED);
  std::vector<GtkWidget*> buttons;
  GSList* radioGroup = nullptr;
  int index = 0;
  for (const char* title : titles) {
    GtkWidget* button = gtk_radio_button_new_with_mnemonic(radioGroup, title);
    // Read again after each button, since joining changes the head of the list; the null list at
    // the start opens a new group.
    radioGroup = gtk_radio_button_get_group(GTK_RADIO_BUTTON(button));
    // Draws the radio button as an ordinary button, without the round indicator.
    gtk_toggle_button_set_mode(GTK_TOGGLE_BUTTON(button), FALSE);
    gtk_box_pack_start(GTK_BOX(line), button, TRUE, TRUE, 0);
    // One choice toggles two buttons. Going from the first segment to the third, the first reports
    // that it went off and is ignored; the third is active and calls the method with 2.
    onSignal(button, "toggled", alive_, [this, button, choose, index] {
      if (showing_ || !gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(button))) return;
      (tools_.*choose)(index);
    });
    buttons.push_back(button);
    ++index;
  }
  gtk_box_pack_start(GTK_BOX(group), line, FALSE, FALSE, 0);
  return buttons;
}

// Applies the whole state, hidden groups included, so a group is up to date when it appears. A
// return added before the end would leave showing_ set and silence the slider and the segments.
void AnnotationInspector::show(const AnnotationInspectorState& state) {
  showing_ = true;
  for (auto type : kAllAnnotationColorTypes) {
    gtk_widget_set_visible(groups_[static_cast<std::size_t>(type)], state.group == type);
  }
  showColor(wells_[static_cast<std::size_t>(AnnotationColorType::Text)], state.textColor);
  showColor(wells_[static_cast<std::size_t>(AnnotationColorType::Redact)], state.redactColor);
  showColor(wells_[static_cast<std::size_t>(AnnotationColorType::Arrow)], state.arrowColor);
  showColor(wells_[static_cast<std::size_t>(AnnotationColorType::Shape)], state.shapeColor);
  // Keeps the size before it is cut to the slider's range: the slider's handler compares against
  // it and the typed entry opens with it.
  shownTextSize_ = state.textSize;
  gtk_button_set_label(GTK_BUTTON(sizeButton_), std::to_string(state.textSize).c_str());
  gtk_range_set_value(GTK_RANGE(sizeSlider_), double(std::min(state.textSize, AnnotationTools::kTextSliderMax)));
  auto select = [](const std::vector<GtkWidget*>& buttons, int index) {
    // An index outside the buttons, such as -1, leaves the segments as they were. Turning one on
    // turns the others of its radio group off.
    if (index >= 0 && index < static_cast<int>(buttons.size()))
      gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(buttons[static_cast<std::size_t>(index)]), TRUE);
  };
  select(redactModes_, state.redactModeIndex);
  select(arrowStyles_, state.arrowStyleIndex);
  select(arrowWeights_, state.arrowWeightIndex);
  gtk_widget_set_visible(redactColorRow_, state.redactColorVisible);
  if (state.redactColorVisible) gtk_widget_show_all(redactColorRow_);
  showing_ = false;
}

// The popover is made at the first use and kept, so later clicks only fill it with the current
// size.
void AnnotationInspector::showTextSizeEntry() {
  if (!sizeEntry_) {
    sizeEntry_ = std::make_unique<NumericEntryPopover>(sizeButton_, "Enter from 8 to 256",
                                                       [this](const std::string& text) { applyTextSizeEntry(text); });
  }
  sizeEntry_->popup(std::to_string(shownTextSize_));
}

// Text that gives no whole number leaves the size alone. A number is passed on as it is; no range
// is applied here.
void AnnotationInspector::applyTextSizeEntry(const std::string& text) {
  const std::optional<int> size = NumericEntryPopover::wholeNumber(text);
  if (!size) {
    PLOG_INFO("text size entry is not a whole number: ignored");
    return;
  }
  tools_.textSizeRequested(*size);
}

}  // namespace pictova
