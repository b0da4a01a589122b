/*
 * Builds the editor's GTK sidebar and links its controls to a settings store and a delegate. A
 * user's change either writes a setting and then tells the delegate, or hands the choice straight
 * to the delegate. In the other direction showPresets(), showRenderState() and
 * setDesktopThumbnail() bring the widgets up to date, with handlers blocked where a refresh could
 * pass for an edit. Most callbacks carry the shared alive_ flag, which the destructor clears
 * before it takes anything apart. addAnnotationGroups() relies on the order in which the
 * constructor packs the rows, so the two must be changed together.
 */
#include "ui/inspector/EditorInspector.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <cmath>
#include <functional>

#include "editor/EditorRenderSettings.h"
#include "foundation/Log.h"
#include "foundation/SettingsStore.h"
#include "image/EditorImageState.h"
#include "style/NamedArtwork.h"
#include "style/PageStyle.h"
#include "ui/GObjectPtr.h"
#include "ui/GuardedSignal.h"
#include "ui/inspector/BackgroundThumbnails.h"
#include "ui/inspector/ChoiceStyle.h"
#include "ui/inspector/NumericEntryPopover.h"
#include "ui/inspector/RatioChooser.h"
#include "ui/inspector/SliderBinding.h"
#include "ui/inspector/WatermarkTemplateWindow.h"
#include "ui/preferences/ToggleBinding.h"

namespace pictova {

namespace {

// The unselected border is transparent rather than absent: it already takes up its 1.5px, so
// selecting a button changes only the colour and the buttons around it do not shift.
constexpr const char* kStyle =
    ".pv-inspector { padding: 12px; }\n"
    ".pv-inspector-section { font-weight: bold; margin-top: 6px; }\n"
    ".pv-choice { padding: 2px; border: 1.5px solid transparent; border-radius: 5px; }\n"
    ".pv-choice.pv-selected { border-color: rgb(35, 103, 251); }\n";

// The inspector's own style classes, for every inspector of the program (popovers included, which
// are not inside the sidebar); added to the screen once.
void addStyleOnce() {
  static bool added = false;
  GdkScreen* screen = gdk_screen_get_default();
  // Without a default screen the flag stays false, so the next inspector tries again.
  if (added || !screen) return;
  added = true;
  GObjectPtr<GtkCssProvider> css(gtk_css_provider_new());
  gtk_css_provider_load_from_data(css.get(), kStyle, -1, nullptr);
  // The screen holds its own reference to the provider, so the style stays in force after the
  // local pointer is gone.
  gtk_style_context_add_provider_for_screen(screen, GTK_STYLE_PROVIDER(css.get()), GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

// Names for log messages only, not setting keys: the radius is logged as "rounded" while its key
// is "settings.border-radius". The switch has no default, which lets a compiler warn when a new
// slider is left out.
const char* sliderName(InspectorSlider slider) {
  switch (slider) {
    case InspectorSlider::padding: return "padding";
    case InspectorSlider::inset: return "inset";
    case InspectorSlider::radius: return "rounded";
    case InspectorSlider::shadow: return "shadow";
    case InspectorSlider::tiltX: return "tilt-x";
    case InspectorSlider::tiltY: return "tilt-y";
  }
  return "";
}

}  // namespace

// What belongs to one slider line. Rows are held by pointer in sliders_, so their addresses stay
// the same as the vector grows; the click handler made in addSlider() depends on that.
struct EditorInspector::SliderRow {
  InspectorSlider slider;
  std::unique_ptr<SliderBinding> binding;
  // Borrowed from the widget tree. Its label shows the value last rendered, which can differ from
  // the slider's own position.
  GtkWidget* valueButton = nullptr;
  std::unique_ptr<NumericEntryPopover> entry;  // made on first use
};

struct EditorInspector::BackgroundButton {
  std::string id;  // "custom" stands for every identifier without a button of its own
  // Borrowed: the flow box holds the button, and this struct only ties it to its identifier.
  GtkWidget* button = nullptr;
};

// The popover of the custom background: a plain colour, a two-colour gradient or an image file,
// and the built-in pictures that have no button of their own.
class EditorInspector::CustomBackgroundPicker {
 public:
  // Builds the widgets once, without the stored values; show() fills those in. The handlers
  // capture this picker but are given the owner's alive_ flag, which fits because the owner drops
  // the picker only in its destructor, after clearing that flag.
  CustomBackgroundPicker(EditorInspector& owner, GtkWidget* relativeTo) : owner_(owner) {
    popover_ = gtk_popover_new(relativeTo);
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 8);
    gtk_container_set_border_width(GTK_CONTAINER(box), 12);
    gtk_container_add(GTK_CONTAINER(popover_), box);

    GtkWidget* grid = gtk_grid_new();
    gtk_grid_set_row_spacing(GTK_GRID(grid), 6);
    gtk_grid_set_column_spacing(GTK_GRID(grid), 8);
    plain_ = gtk_radio_button_new_with_mnemonic(nullptr, "_Plain");
    // This and the next radio button join the group of the first, so turning one on turns the
    // others off.
    gradient_ = gtk_radio_button_new_with_mnemonic_from_widget(GTK_RADIO_BUTTON(plain_), "_Gradient");
    file_ = gtk_radio_button_new_with_mnemonic_from_widget(GTK_RADIO_BUTTON(plain_), "_Image");
    plainColor_ = gtk_color_button_new();
    startColor_ = gtk_color_button_new();
    stopColor_ = gtk_color_button_new();
    gtk_widget_set_tooltip_text(startColor_, "Gradient start");
    gtk_widget_set_tooltip_text(stopColor_, "Gradient end");
    GtkWidget* choose = gtk_button_new_with_mnemonic("_Choose…");
    gtk_widget_set_tooltip_text(choose, "Select a background image");
    gtk_grid_attach(GTK_GRID(grid), plain_, 0, 0, 1, 1);
    gtk_grid_attach(GTK_GRID(grid), plainColor_, 1, 0, 1, 1);
    gtk_grid_attach(GTK_GRID(grid), gradient_, 0, 1, 1, 1);
    GtkWidget* pair = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 4);
    gtk_box_pack_start(GTK_BOX(pair), startColor_, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(pair), stopColor_, FALSE, FALSE, 0);
    gtk_grid_attach(GTK_GRID(grid), pair, 1, 1, 1, 1);
    gtk_grid_attach(GTK_GRID(grid), file_, 0, 2, 1, 1);
    gtk_grid_attach(GTK_GRID(grid), choose, 1, 2, 1, 1);
    gtk_box_pack_start(GTK_BOX(box), grid, FALSE, FALSE, 0);

    GtkWidget* builtIns = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 4);
    // None of these five has a button in the main grid, so once one is the stored background,
    // showRenderState() highlights the "custom" button instead.
    for (const char* name : {"morning", "bright", "nice", "rain", "charm"}) {
      GtkWidget* button = gtk_button_new();
      gtk_button_set_relief(GTK_BUTTON(button), GTK_RELIEF_NONE);
      const std::string file = NamedArtwork::thumbnailFile(name, 2).string();
      // The file name is copied into the painter, so it does not depend on the loop's local
      // variable.
      gtk_button_set_image(GTK_BUTTON(button), thumbnailImage([file](cairo_t* cr, double size) { paintFile(cr, size, file); }));
      gtk_widget_set_tooltip_text(button, name);
      std::string id = name;
      onSignal(button, "clicked", owner_.alive_, [this, id] { owner_.delegate_.inspectorBackgroundChosen(id); });
      gtk_box_pack_start(GTK_BOX(builtIns), button, FALSE, FALSE, 0);
    }
    gtk_box_pack_start(GTK_BOX(box), builtIns, FALSE, FALSE, 0);
    // Shows the content but not the popover itself, which stays closed until show() pops it up.
    gtk_widget_show_all(box);

    for (GtkWidget* well : {plainColor_, startColor_, stopColor_}) {
      // GTK emits "color-set" only when the user picks a colour, so showStored() can fill the
      // wells without ending up in colorChanged().
      onSignal(well, "color-set", owner_.alive_, [this, well] { colorChanged(well); });
    }
    for (auto [radio, kind] : {std::pair{plain_, "plain"}, std::pair{gradient_, "gradient"}, std::pair{file_, "file"}}) {
      std::string option = kind;
      GtkWidget* button = radio;
      onSignal(radio, "toggled", owner_.alive_, [this, button, option] {
        // Switching radio buttons emits "toggled" twice, for the one going off and the one coming
        // on; only the latter counts. With updating_ set, the change comes from showKind() and is
        // no choice of the user.
        if (updating_ || !gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(button))) return;
        // Stored before the delegate is told, so the new option is already there to be read.
        owner_.store_.set("settings.bg-color.option", option);
        owner_.delegate_.inspectorCustomBackgroundChanged(false);
      });
    }
    onSignal(choose, "clicked", owner_.alive_, [this] { chooseFile(); });
  }

  // Reads the settings again at each opening, since they may have changed while the popover was
  // closed.
  void show() {
    showStored();
    gtk_popover_popup(GTK_POPOVER(popover_));
  }

 private:
  void showStored() {
    // showKind() may switch a radio button, and its "toggled" handler runs at once. Without this
    // flag, merely opening the popover could write the option and report a change.
    updating_ = true;
    showColor(plainColor_, owner_.store_.readString("settings.bg-color.plain", "#000000"));
    showColor(startColor_, owner_.store_.readString("settings.bg-color.gradient-start", "#000000"));
    showColor(stopColor_, owner_.store_.readString("settings.bg-color.gradient-stop", "#000000"));
    showKind();
    updating_ = false;
  }

  void showKind() {
    const std::string option = owner_.store_.readString("settings.bg-color.option", "plain");
    // An option other than these three gives null, and the radio buttons then stay as they were.
    GtkWidget* active = option == "plain" ? plain_ : option == "gradient" ? gradient_ : option == "file" ? file_ : nullptr;
    if (active) gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(active), TRUE);
  }

  // Stores all three wells, not just the changed one, together with the kind the changed well
  // belongs to. Picking a start colour while "Image" is active therefore stores "gradient" and
  // moves the radio button there.
  void colorChanged(GtkWidget* well) {
    owner_.store_.setMany({{"settings.bg-color.plain", colorString(GTK_COLOR_CHOOSER(plainColor_))},
                           {"settings.bg-color.gradient-start", colorString(GTK_COLOR_CHOOSER(startColor_))},
                           {"settings.bg-color.gradient-stop", colorString(GTK_COLOR_CHOOSER(stopColor_))},
                           {"settings.bg-color.option", std::string(well == plainColor_ ? "plain" : "gradient")}});
    // The option is already stored, so the radio button only has to follow. The flag keeps its
    // handler from notifying the delegate a second time for the same pick.
    updating_ = true;
    showKind();
    updating_ = false;
    owner_.delegate_.inspectorCustomBackgroundChanged(false);
  }

  void chooseFile() {
    GtkWidget* window = owner_.delegate_.inspectorWindow();
    GObjectPtr<GtkFileChooserNative> chooser(gtk_file_chooser_native_new(
        "Select a background image", window ? GTK_WINDOW(window) : nullptr, GTK_FILE_CHOOSER_ACTION_OPEN, "_Select",
        "_Cancel"));
    // The filter starts with a floating reference, which the chooser takes over when it is added,
    // so it needs no release here.
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, "Images");
    gtk_file_filter_add_pixbuf_formats(filter);
    gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(chooser.get()), filter);
    gtk_file_chooser_set_show_hidden(GTK_FILE_CHOOSER(chooser.get()), TRUE);
    gtk_popover_popdown(GTK_POPOVER(popover_));
    // Showing a native dialog returns at once, so the chooser has to live in a member until its
    // response arrives; a local pointer would release it at the end of this method.
    chooser_ = std::move(chooser);
    // Connected with the bare picker as data, without the alive_ flag; that is why the destructor
    // disconnects this handler itself.
    g_signal_connect(chooser_.get(), "response", G_CALLBACK(+[](GtkNativeDialog*, int response, gpointer data) {
                       static_cast<CustomBackgroundPicker*>(data)->fileChosen(response);
                     }),
                     this);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser_.get()));
  }

  void fileChosen(int response) {
    // Takes the chooser out of the member whatever the answer was. It lives just long enough to be
    // asked for the file name, and the destructor then finds no dialog left to close.
    GObjectPtr<GtkFileChooserNative> chooser = std::move(chooser_);
    if (response != GTK_RESPONSE_ACCEPT) return;
    gchar* path = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(chooser.get()));
    // GTK gives no name when the selection has no local path; the settings are then left as they
    // were.
    if (!path) return;
    // The path and the option go in together, so choosing a file also switches the background to
    // "file". The path is copied into a string before it is freed below.
    owner_.store_.setMany({{"settings.custom-background-file-path", std::string(path)},
                           {"settings.bg-color.option", std::string("file")}});
    g_free(path);
    // The only call that passes true: a new file has been picked, as opposed to a changed colour
    // or kind.
    owner_.delegate_.inspectorCustomBackgroundChanged(true);
  }

 public:
  // Matters when the inspector goes away while the file dialog is still open. The handler is
  // disconnected first so that no response can reach a dead picker. The destroy call closes the
  // dialog but does not give up chooser_'s reference, which the member then releases.
  ~CustomBackgroundPicker() {
    if (chooser_) {
      g_signal_handlers_disconnect_by_data(chooser_.get(), this);
      gtk_native_dialog_destroy(GTK_NATIVE_DIALOG(chooser_.get()));
    }
  }

 private:

  // The owner holds this picker, so the reference outlives it.
  EditorInspector& owner_;
  GtkWidget* popover_ = nullptr;
  GtkWidget* plain_ = nullptr;
  GtkWidget* gradient_ = nullptr;
  GtkWidget* file_ = nullptr;
  GtkWidget* plainColor_ = nullptr;
  GtkWidget* startColor_ = nullptr;
  GtkWidget* stopColor_ = nullptr;
  // Set only from chooseFile() until the response; empty otherwise.
  GObjectPtr<GtkFileChooserNative> chooser_;
  // True while code, not the user, is moving the radio buttons.
  bool updating_ = false;
};

// Packs the rows from top to bottom. The preset title and the preset line must stay the first two
// children, because addAnnotationGroups() counts on those positions.
EditorInspector::EditorInspector(SettingsStore& store, Delegate& delegate) : store_(store), delegate_(delegate) {
  addStyleOnce();
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 6);
  gtk_style_context_add_class(gtk_widget_get_style_context(box), "pv-inspector");

  // Alt+E reaches the presets: the pop-up, then Tab to its save and delete buttons.
  GtkWidget* presetTitle = section("Pr_eset");
  gtk_label_set_use_underline(GTK_LABEL(presetTitle), TRUE);
  gtk_box_pack_start(GTK_BOX(box), presetTitle, FALSE, FALSE, 0);
  addPresets(box);
  // Has to follow addPresets(), which creates the combo box.
  gtk_label_set_mnemonic_widget(GTK_LABEL(presetTitle), presetCombo_);
  gtk_box_pack_start(GTK_BOX(box), section("Background"), FALSE, FALSE, 0);
  addBackgrounds(box);
  gtk_box_pack_start(GTK_BOX(box), section("Ratio"), FALSE, FALSE, 0);
  ratios_ = std::make_unique<RatioChooser>(
      store_, [this](const std::string& ratio, std::optional<RatioTemplate> ratioTemplate, bool typed) {
        delegate_.inspectorRatioChosen(ratio, std::move(ratioTemplate), typed);
      });
  gtk_box_pack_start(GTK_BOX(box), ratios_->widget(), FALSE, FALSE, 0);

  gtk_box_pack_start(GTK_BOX(box), section("Frame"), FALSE, FALSE, 0);
  // The two numbers are the fallback handed to the binding and the upper end of the scale: padding
  // falls back to 100 on a scale from 0 to 400.
  addSlider(box, InspectorSlider::padding, "_Padding", "settings.padding", 100, 400, "Space around the screenshot");
  addSlider(box, InspectorSlider::inset, "_Inset", "settings.inset", 20, 200, "Frame inside the rounded corners");
  // Empty until showRenderState() supplies a text, and hidden by it whenever that text is empty.
  insetStatusLabel_ = gtk_label_new("");
  gtk_label_set_xalign(GTK_LABEL(insetStatusLabel_), 0);
  gtk_style_context_add_class(gtk_widget_get_style_context(insetStatusLabel_), "dim-label");
  gtk_box_pack_start(GTK_BOX(box), insetStatusLabel_, FALSE, FALSE, 0);
  addSlider(box, InspectorSlider::radius, "_Corners", "settings.border-radius", 20, 100, "Corner radius");
  addSlider(box, InspectorSlider::shadow, "_Shadow", "settings.shadow", 25, 100, "Shadow strength");
  addSlider(box, InspectorSlider::tiltX, "Tilt _X", "settings.tilt-x", 15, 30, "Tilt around the horizontal axis");
  addSlider(box, InspectorSlider::tiltY, "Tilt _Y", "settings.tilt-y", 15, 30, "Tilt around the vertical axis");

  GtkWidget* colorRow = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
  GtkWidget* colorLabel = gtk_label_new_with_mnemonic("Frame _colour");
  gtk_label_set_xalign(GTK_LABEL(colorLabel), 0);
  borderColorButton_ = gtk_color_button_new();
  gtk_widget_set_tooltip_text(borderColorButton_, "Colour of the inset frame");
  gtk_label_set_mnemonic_widget(GTK_LABEL(colorLabel), borderColorButton_);
  gtk_box_pack_start(GTK_BOX(colorRow), colorLabel, TRUE, TRUE, 0);
  gtk_box_pack_end(GTK_BOX(colorRow), borderColorButton_, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(box), colorRow, FALSE, FALSE, 0);
  // The colour is not stored here; the delegate gets it as text and decides what to do with it.
  onSignal(borderColorButton_, "color-set", alive_,
           [this] { delegate_.inspectorBorderColorChosen(colorString(GTK_COLOR_CHOOSER(borderColorButton_))); });

  GtkWidget* balance = gtk_check_button_new_with_mnemonic("_Balance the inset");
  gtk_widget_set_tooltip_text(balance, "Make the frame around the screenshot even on every side");
  // The binding is kept in toggles_ so that the destructor can drop it while the check button
  // still exists.
  toggles_.push_back(std::make_unique<ToggleBinding>(balance, store_, "settings.inset-balance", true,
                                                     [this](bool) { delegate_.inspectorBalanceToggled(); }));
  gtk_box_pack_start(GTK_BOX(box), balance, FALSE, FALSE, 0);
  GtkWidget* redact = gtk_check_button_new_with_mnemonic("Hide _sensitive text");
  gtk_widget_set_tooltip_text(redact, "Cover e-mail addresses and the other kinds chosen in the preferences");
  toggles_.push_back(std::make_unique<ToggleBinding>(redact, store_, "settings.auto-redact", true,
                                                     [this](bool) { delegate_.inspectorAutoRedactToggled(); }));
  gtk_box_pack_start(GTK_BOX(box), redact, FALSE, FALSE, 0);

  gtk_box_pack_start(GTK_BOX(box), section("Watermark"), FALSE, FALSE, 0);
  addWatermark(box);

  GtkWidget* tip = gtk_label_new("Double-click to background = Copy and Close");
  gtk_label_set_line_wrap(GTK_LABEL(tip), TRUE);
  gtk_label_set_xalign(GTK_LABEL(tip), 0);
  gtk_style_context_add_class(gtk_widget_get_style_context(tip), "dim-label");
  gtk_widget_set_margin_top(tip, 12);
  // Packed from the end, so the tip stays at the bottom when more rows are packed from the start
  // later.
  gtk_box_pack_end(GTK_BOX(box), tip, FALSE, FALSE, 0);
  stack_ = box;
  tipLabel_ = tip;

  GtkWidget* scroller = gtk_scrolled_window_new(nullptr, nullptr);
  // With no horizontal scrolling the scroller asks for at least the width its content needs.
  // addAnnotationGroups() depends on this when it measures root_.
  gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroller), GTK_POLICY_NEVER, GTK_POLICY_AUTOMATIC);
  gtk_widget_set_size_request(scroller, 290, -1);
  // The sliders expand inside the sidebar; the sidebar itself keeps its width.
  gtk_widget_set_hexpand(scroller, FALSE);
  gtk_container_add(GTK_CONTAINER(scroller), box);
  // Turns the floating reference into one this object owns, so root_ stays valid even if its
  // parent lets go of it. The destructor gives the reference back.
  root_ = GTK_WIDGET(g_object_ref_sink(scroller));
  gtk_widget_show_all(root_);
}

// Puts the annotation groups below the presets and remembers the rows they can replace. Call it
// once, while the picture's controls are visible: a second call would gather the same rows again,
// and the first groups with them.
void EditorInspector::addAnnotationGroups(GtkWidget* groups) {
  // The picture's controls: every row below the presets but the tip.
  std::unique_ptr<GList, decltype(&g_list_free)> children(gtk_container_get_children(GTK_CONTAINER(stack_)),
                                                          g_list_free);
  int index = 0;
  for (GList* child = children.get(); child; child = child->next, ++index) {
    auto* widget = static_cast<GtkWidget*>(child->data);
    // Children 0 and 1 are the preset title and line, so gathering starts with the "Background"
    // title at 2. A row hidden at this moment is left out, and showPictureControls() will not
    // touch it later.
    if (index >= 2 && widget != tipLabel_ && gtk_widget_get_visible(widget)) pictureControls_.push_back(widget);
  }
  gtk_box_pack_start(GTK_BOX(stack_), groups, FALSE, FALSE, 0);
  // Packing put the groups behind the other rows; position 2 brings them directly under the preset
  // line.
  gtk_box_reorder_child(GTK_BOX(stack_), groups, 2);
  // The sidebar keeps the width the picture's controls need while a group shows instead, so
  // the canvas beside it does not move when a tool starts.
  int minimum = 0, natural = 0;
  gtk_widget_get_preferred_width(root_, &minimum, &natural);
  int requested = 0;
  gtk_widget_get_size_request(root_, &requested, nullptr);
  // Widens the sidebar but does not narrow it. With 290 requested, a minimum of 310 gives 310, and
  // a minimum of 270 leaves 290. The height of -1 leaves that side to GTK.
  gtk_widget_set_size_request(root_, std::max(requested, minimum), -1);
}

// Affects only the rows gathered by addAnnotationGroups(), so it does nothing before that call.
// The groups themselves keep their visibility.
void EditorInspector::showPictureControls(bool shown) {
  for (GtkWidget* widget : pictureControls_) gtk_widget_set_visible(widget, shown);
}

// The order matters. The flag goes first so that guarded callbacks set off by the teardown can see
// that the inspector is going. Then the helpers that work on the widgets are dropped while those
// widgets still exist, and the widget tree goes last.
EditorInspector::~EditorInspector() {
  *alive_ = false;
  templateChoice_.reset();
  templateWindow_.reset();
  picker_.reset();
  ratios_.reset();
  toggles_.clear();
  sliders_.clear();
  if (root_) {
    // Destroying takes the tree out of its parent and breaks it up; the unref then returns the
    // reference taken in the constructor.
    gtk_widget_destroy(root_);
    g_object_unref(root_);
  }
}

GtkWidget* EditorInspector::section(const char* title) {
  GtkWidget* label = gtk_label_new(title);
  gtk_label_set_xalign(GTK_LABEL(label), 0);
  gtk_style_context_add_class(gtk_widget_get_style_context(label), "pv-inspector-section");
  return label;
}

void EditorInspector::addSlider(GtkWidget* box, InspectorSlider slider, const char* title, const char* key,
                                double fallback, double upper, const char* tooltip) {
  auto row = std::make_unique<SliderRow>();
  row->slider = slider;
  GtkWidget* line = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
  GtkWidget* label = gtk_label_new_with_mnemonic(title);
  gtk_label_set_xalign(GTK_LABEL(label), 0);
  gtk_label_set_width_chars(GTK_LABEL(label), 8);
  GtkWidget* scale = gtk_scale_new_with_range(GTK_ORIENTATION_HORIZONTAL, 0, upper, 1);
  // The button beside the scale shows the number instead, because it can also be clicked to type
  // one.
  gtk_scale_set_draw_value(GTK_SCALE(scale), FALSE);
  gtk_widget_set_tooltip_text(scale, tooltip);
  gtk_widget_set_hexpand(scale, TRUE);
  gtk_label_set_mnemonic_widget(GTK_LABEL(label), scale);
  row->valueButton = gtk_button_new_with_label("0");
  gtk_button_set_relief(GTK_BUTTON(row->valueButton), GTK_RELIEF_NONE);
  gtk_widget_set_tooltip_text(row->valueButton, "Type a value");
  gtk_widget_set_size_request(row->valueButton, 48, -1);
  gtk_box_pack_start(GTK_BOX(line), label, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(line), scale, TRUE, TRUE, 0);
  gtk_box_pack_start(GTK_BOX(line), row->valueButton, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(box), line, FALSE, FALSE, 0);
  row->binding = std::make_unique<SliderBinding>(scale, store_, key, fallback,
                                                 [this, slider] { delegate_.inspectorSliderChanged(slider); });
  // Taken before the row moves into sliders_. The move hands over ownership but leaves the row at
  // the same address, so the handler can keep this pointer.
  SliderRow* raw = row.get();
  onSignal(row->valueButton, "clicked", alive_, [this, raw] { showNumericEntry(*raw); });
  // Gives the label a value before the first render; afterwards showRenderState() keeps it
  // current.
  gtk_button_set_label(GTK_BUTTON(row->valueButton), std::to_string(raw->binding->value()).c_str());
  sliders_.push_back(std::move(row));
}

// Creates the row's popover on the first click and reuses it, opening each time with the slider's
// present value. The callback keeps the slider's identity rather than the row, and
// applyNumericEntry() looks the row up again.
void EditorInspector::showNumericEntry(SliderRow& row) {
  if (!row.entry) {
    const InspectorSlider slider = row.slider;
    row.entry = std::make_unique<NumericEntryPopover>(
        row.valueButton, "Enter from 0 to " + std::to_string(row.binding->maximum()),
        [this, slider](const std::string& text) { applyNumericEntry(slider, text); });
  }
  row.entry->popup(std::to_string(row.binding->value()));
}

void EditorInspector::applyNumericEntry(InspectorSlider slider, const std::string& text) {
  SliderRow* target = row(slider);
  if (!target) return;
  // Anything but a whole number leaves the slider as it is.
  const std::optional<int> number = NumericEntryPopover::wholeNumber(text);
  if (!number) {
    PLOG_INFO("numeric entry for {} is not a whole number: ignored", sliderName(slider));
    return;
  }
  // Negative numbers become 0, so a parsed -5 sets 0. The upper end is not checked at this point.
  target->binding->setByUser(std::max(0, *number));
}

// The slider's own position, not the number on its button: with the inset disabled the button
// reads 0 while this still returns the position. Gives 0 for a slider without a row.
int EditorInspector::sliderValue(InspectorSlider slider) const {
  SliderRow* target = row(slider);
  return target ? target->binding->value() : 0;
}

GtkWidget* EditorInspector::valueButton(InspectorSlider slider) const {
  SliderRow* target = row(slider);
  return target ? target->valueButton : nullptr;
}

GtkWidget* EditorInspector::ratioButton(const std::string& ratio) const { return ratios_->button(ratio); }

// Matches the exact identifier only. One without a button, such as "rain", gives null and not the
// "custom" button, unlike the highlight in showRenderState().
GtkWidget* EditorInspector::backgroundButton(const std::string& backgroundID) const {
  for (const auto& b : backgrounds_) {
    if (b->id == backgroundID) return b->button;
  }
  return nullptr;
}

// Null when the slider has no row, so callers check the result. The pointer is good for as long as
// the row stays in sliders_.
EditorInspector::SliderRow* EditorInspector::row(InspectorSlider slider) const {
  for (const auto& r : sliders_) {
    if (r->slider == slider) return r.get();
  }
  return nullptr;
}

void EditorInspector::addBackgrounds(GtkWidget* box) {
  GtkWidget* flow = gtk_flow_box_new();
  // The flow box's own selection is off because the chosen button is marked with a style class
  // instead.
  gtk_flow_box_set_selection_mode(GTK_FLOW_BOX(flow), GTK_SELECTION_NONE);
  gtk_flow_box_set_max_children_per_line(GTK_FLOW_BOX(flow), 5);
  // The same minimum and maximum fix the grid at five to a line, which puts the ten entries in two
  // lines.
  gtk_flow_box_set_min_children_per_line(GTK_FLOW_BOX(flow), 5);
  gtk_flow_box_set_homogeneous(GTK_FLOW_BOX(flow), TRUE);
  struct Entry {
    const char* id;
    const char* tooltip;
  };
  const Entry entries[] = {{"desktop", "Desktop picture"}, {"cool", "Cool"},  {"beach", "Beach"},
                           {"violet", "Violet"},           {"rose", "Rose"},  {"love", "Love"},
                           {"flower", "Flower"},           {"sky", "Sky"},    {"transparent", "No background"},
                           {"custom", "Custom colour, gradient or image…"}};
  for (const Entry& entry : entries) {
    const std::string id = entry.id;
    GtkWidget* image = nullptr;
    // Artwork names are tried first, then gradient rules, then the special identifiers. An
    // identifier that matches none of them gets the plus icon in the last branch, as "custom"
    // does.
    if (NamedArtwork::isArtworkName(id)) {
      const std::string file = NamedArtwork::thumbnailFile(id, 2).string();
      image = thumbnailImage([file](cairo_t* cr, double size) { paintFile(cr, size, file); });
    } else if (auto rule = gradientRuleText(id)) {
      const auto stops = gradientStops(std::string(*rule));
      image = thumbnailImage([stops](cairo_t* cr, double size) { paintGradient(cr, size, stops); });
    } else if (id == "transparent") {
      image = thumbnailImage([](cairo_t* cr, double size) { paintCheckerboard(cr, size); });
    } else if (id == "desktop") {
      // The "nice" artwork fills the place until setDesktopThumbnail() brings the real desktop
      // picture.
      const std::string file = NamedArtwork::thumbnailFile("nice", 2).string();
      image = thumbnailImage([file](cairo_t* cr, double size) { paintFile(cr, size, file); });
      desktopImage_ = image;
    } else {
      image = gtk_image_new_from_icon_name("list-add-symbolic", GTK_ICON_SIZE_LARGE_TOOLBAR);
      // Gives the icon the same space as the painted pictures, so this button lines up with the
      // rest.
      gtk_widget_set_size_request(image, kThumbnail, kThumbnail);
    }
    GtkWidget* button = gtk_button_new();
    gtk_button_set_relief(GTK_BUTTON(button), GTK_RELIEF_NONE);
    gtk_button_set_image(GTK_BUTTON(button), image);
    // Without this, a desktop setting that hides images in buttons could leave these buttons
    // blank.
    gtk_button_set_always_show_image(GTK_BUTTON(button), TRUE);
    gtk_widget_set_tooltip_text(button, entry.tooltip);
    gtk_style_context_add_class(gtk_widget_get_style_context(button), "pv-choice");
    gtk_flow_box_insert(GTK_FLOW_BOX(flow), button, -1);
    auto background = std::make_unique<BackgroundButton>();
    background->id = id;
    background->button = button;
    if (id == "custom") {
      onSignal(button, "clicked", alive_, [this, button] {
        // Built on the first click and kept afterwards; the popover is attached to this button.
        if (!picker_) picker_ = std::make_unique<CustomBackgroundPicker>(*this, button);
        picker_->show();
      });
    } else {
      // The highlight does not move here. It follows the stored background when showRenderState()
      // next runs.
      onSignal(button, "clicked", alive_, [this, id] { delegate_.inspectorBackgroundChosen(id); });
    }
    backgrounds_.push_back(std::move(background));
  }
  gtk_box_pack_start(GTK_BOX(box), flow, FALSE, FALSE, 0);
}

void EditorInspector::addPresets(GtkWidget* box) {
  GtkWidget* line = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 4);
  presetCombo_ = gtk_combo_box_text_new();
  gtk_widget_set_tooltip_text(presetCombo_, "A saved look; edits are kept in the selected preset");
  gtk_combo_box_set_row_separator_func(
      GTK_COMBO_BOX(presetCombo_),
      [](GtkTreeModel* model, GtkTreeIter* iter, gpointer) -> gboolean {
        gchar* text = nullptr;
        gtk_tree_model_get(model, iter, 0, &text, -1);
        // An empty title is drawn as a separator line, so a caller of showPresets() can divide the
        // list by passing one.
        const bool separator = !text || !*text;
        g_free(text);
        return separator;
      },
      nullptr, nullptr);
  presetSave_ = gtk_button_new_from_icon_name("document-save-symbolic", GTK_ICON_SIZE_BUTTON);
  gtk_widget_set_tooltip_text(presetSave_, "Save this look as a preset");
  presetDelete_ = gtk_button_new_from_icon_name("user-trash-symbolic", GTK_ICON_SIZE_BUTTON);
  gtk_widget_set_tooltip_text(presetDelete_, "Delete this preset");
  gtk_box_pack_start(GTK_BOX(line), presetCombo_, TRUE, TRUE, 0);
  gtk_box_pack_start(GTK_BOX(line), presetSave_, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(line), presetDelete_, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(box), line, FALSE, FALSE, 0);
  // Keeps the constructor's show-all from revealing the two buttons; showPresets() decides when
  // they appear.
  gtk_widget_set_no_show_all(presetSave_, TRUE);
  gtk_widget_set_no_show_all(presetDelete_, TRUE);

  presetNamePopover_ = gtk_popover_new(presetSave_);
  GtkWidget* nameBox = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
  gtk_container_set_border_width(GTK_CONTAINER(nameBox), 10);
  presetNameEntry_ = gtk_entry_new();
  gtk_entry_set_placeholder_text(GTK_ENTRY(presetNameEntry_), "Preset name");
  GtkWidget* done = gtk_button_new_with_mnemonic("_Done");
  gtk_box_pack_start(GTK_BOX(nameBox), presetNameEntry_, TRUE, TRUE, 0);
  gtk_box_pack_start(GTK_BOX(nameBox), done, FALSE, FALSE, 0);
  gtk_container_add(GTK_CONTAINER(presetNamePopover_), nameBox);
  // The popover is not a child of the sidebar's box, so the show-all on root_ does not reach its
  // content.
  gtk_widget_show_all(nameBox);
  // Shared by the Done button and the Enter key. The name is copied before the entry is cleared,
  // because GTK's text belongs to the entry. An empty name leaves the popover open and saves
  // nothing.
  auto saveName = [this] {
    const std::string name = gtk_entry_get_text(GTK_ENTRY(presetNameEntry_));
    if (name.empty()) return;
    gtk_entry_set_text(GTK_ENTRY(presetNameEntry_), "");
    gtk_popover_popdown(GTK_POPOVER(presetNamePopover_));
    delegate_.inspectorPresetSaved(name);
  };
  onSignal(done, "clicked", alive_, saveName);
  onSignal(presetNameEntry_, "activate", alive_, saveName);
  onSignal(presetSave_, "clicked", alive_, [this] {
    gtk_popover_popup(GTK_POPOVER(presetNamePopover_));
    gtk_widget_grab_focus(presetNameEntry_);
  });
  onSignal(presetDelete_, "clicked", alive_, [this] { confirmDelete(); });
  // The handler's id is kept so that showPresets() can block it while it refills the list.
  presetHandler_ = g_signal_connect(presetCombo_, "changed", G_CALLBACK(+[](GtkComboBox* combo, gpointer data) {
                                      gchar* title = gtk_combo_box_text_get_active_text(GTK_COMBO_BOX_TEXT(combo));
                                      // There is no text when no row is active, for instance after
                                      // the selection is cleared; that is not a choice to report.
                                      if (!title) return;
                                      const std::string chosen = title;
                                      g_free(title);
                                      static_cast<EditorInspector*>(data)->delegate_.inspectorPresetChosen(chosen);
                                    }),
                                    this);
}

// Asks without blocking: the method returns as soon as the dialog is shown, and the answer comes
// through the "response" signal, possibly after the inspector has gone.
void EditorInspector::confirmDelete() {
  GtkWidget* window = delegate_.inspectorWindow();
  GtkWidget* dialog = gtk_message_dialog_new(window ? GTK_WINDOW(window) : nullptr, GTK_DIALOG_MODAL,
                                             GTK_MESSAGE_QUESTION, GTK_BUTTONS_NONE, "Are you sure?");
  gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "This action can't be undone");
  gtk_dialog_add_buttons(GTK_DIALOG(dialog), "_Cancel", GTK_RESPONSE_CANCEL, "_Delete", GTK_RESPONSE_ACCEPT, nullptr);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
  // Travels with the signal handler and is deleted by its destroy callback. The weak pointer does
  // not keep the flag alive, so it also reveals an inspector that no longer exists.
  struct Answer {
    std::weak_ptr<bool> alive;
    EditorInspector* inspector;
  };
  g_signal_connect_data(dialog, "response", G_CALLBACK(+[](GtkDialog* d, int response, gpointer data) {
                          auto* answer = static_cast<Answer*>(data);
                          auto locked = answer->alive.lock();
                          // Anything but Delete, including closing the dialog, counts as no. The
                          // lock fails once the flag has been released, and the flag reads false
                          // once the destructor has started.
                          const bool confirmed = response == GTK_RESPONSE_ACCEPT && locked && *locked;
                          // Read before the dialog is destroyed, since that disconnects the
                          // handler that owns the answer.
                          EditorInspector* inspector = answer->inspector;
                          gtk_widget_destroy(GTK_WIDGET(d));
                          if (confirmed) inspector->delegate_.inspectorPresetDeleted();
                        }),
                        new Answer{alive_, this}, [](gpointer data, GClosure*) { delete static_cast<Answer*>(data); },
                        GConnectFlags(0));
  gtk_widget_show(dialog);
}

void EditorInspector::showPresets(const std::vector<std::string>& titles, const std::string& selected,
                                  bool saveVisible, bool deleteVisible) {
  // Emptying the list and setting the active row both can emit "changed", which would reach the
  // delegate as if the user had chosen a preset.
  g_signal_handler_block(presetCombo_, presetHandler_);
  gtk_combo_box_text_remove_all(GTK_COMBO_BOX_TEXT(presetCombo_));
  int active = -1;
  for (std::size_t i = 0; i < titles.size(); ++i) {
    gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(presetCombo_), titles[i].c_str());
    // Empty titles are separators and cannot be selected. For "A", "", "B" with "B" selected the
    // index is 2; with an empty selection it stays -1, which leaves the combo box without an
    // active row. If a title occurs twice, the later one wins.
    if (!titles[i].empty() && titles[i] == selected) active = static_cast<int>(i);
  }
  gtk_combo_box_set_active(GTK_COMBO_BOX(presetCombo_), active);
  g_signal_handler_unblock(presetCombo_, presetHandler_);
  gtk_widget_set_visible(presetSave_, saveVisible);
  gtk_widget_set_visible(presetDelete_, deleteVisible);
}

// Swaps the placeholder on the "desktop" button for the real picture. A null picture changes
// nothing, so the old image stays.
void EditorInspector::setDesktopThumbnail(GdkPixbuf* picture) {
  if (!desktopImage_ || !picture) return;
  GtkWidget* fresh = thumbnailImage([picture](cairo_t* cr, double size) { paintPixbuf(cr, size, picture); });
  for (auto& background : backgrounds_) {
    if (background->id == "desktop") gtk_button_set_image(GTK_BUTTON(background->button), fresh);
  }
  // The button has let go of the previous image, so the member must point to the new one.
  desktopImage_ = fresh;
}

void EditorInspector::addWatermark(GtkWidget* box) {
  GtkWidget* show = gtk_check_button_new_with_mnemonic("Show _watermark");
  toggles_.push_back(std::make_unique<ToggleBinding>(show, store_, "settings.show-watermark", true,
                                                     [this](bool) { delegate_.inspectorWatermarkChanged(); }));
  gtk_box_pack_start(GTK_BOX(box), show, FALSE, FALSE, 0);
  watermarkEntry_ = gtk_entry_new();
  gtk_widget_set_tooltip_text(watermarkEntry_,
                              "The line under the screenshot; {date:yyyy-MM-dd} and {time:HH:mm} print when it was taken");
  gtk_entry_set_placeholder_text(GTK_ENTRY(watermarkEntry_), "Watermark");
  GtkWidget* templates = gtk_button_new_from_icon_name("view-list-symbolic", GTK_ICON_SIZE_BUTTON);
  gtk_widget_set_tooltip_text(templates, "Saved watermark texts");
  // The button has only an icon, so a screen reader needs this name to announce it.
  if (AtkObject* accessible = gtk_widget_get_accessible(templates)) atk_object_set_name(accessible, "Watermark templates");
  onSignal(templates, "clicked", alive_, [this] { showWatermarkTemplates(); });
  GtkWidget* line = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
  gtk_style_context_add_class(gtk_widget_get_style_context(line), GTK_STYLE_CLASS_LINKED);
  gtk_box_pack_start(GTK_BOX(line), watermarkEntry_, TRUE, TRUE, 0);
  gtk_box_pack_start(GTK_BOX(line), templates, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(box), line, FALSE, FALSE, 0);
  // A text chosen in the template window, from this editor or another, shows here.
  templateChoice_ = WatermarkTemplateWindow::observeChoice([alive = std::weak_ptr<bool>(alive_), this] {
    if (auto locked = alive.lock(); !locked || !*locked) return;
    showWatermarkField(store_.readString("settings.watermark-text", ""));
    // showWatermarkField() blocks the entry's handler, so the delegate has to be told separately.
    delegate_.inspectorWatermarkChanged();
  });
  // Filled in before the handler below is connected, so the stored text does not come back as an
  // edit.
  showWatermarkField(store_.readString("settings.watermark-text", ""));
  // Runs for each change to the text, not only on Enter. The text is stored first, so the delegate
  // is told when the new one can already be read.
  watermarkHandler_ = g_signal_connect(watermarkEntry_, "changed", G_CALLBACK(+[](GtkEditable* editable, gpointer data) {
                                         auto* self = static_cast<EditorInspector*>(data);
                                         self->store_.set("settings.watermark-text",
                                                          std::string(gtk_entry_get_text(GTK_ENTRY(editable))));
                                         self->delegate_.inspectorWatermarkChanged();
                                       }),
                                       this);
}

void EditorInspector::showWatermarkTemplates() {
  if (!templateWindow_) templateWindow_ = std::make_unique<WatermarkTemplateWindow>(store_);
  GtkWidget* window = delegate_.inspectorWindow();
  // The window is kept for later openings; without a usable parent it is shown on its own.
  templateWindow_->show(window && GTK_IS_WINDOW(window) ? GTK_WINDOW(window) : nullptr);
}

void EditorInspector::showWatermarkField(const std::string& text) {
  if (!watermarkEntry_) return;
  // Equal text is left alone, so the caret stays where the user put it.
  if (text == gtk_entry_get_text(GTK_ENTRY(watermarkEntry_))) return;
  // The id is not yet set when addWatermark() first calls this method, and there is then no
  // handler to block.
  if (watermarkHandler_) g_signal_handler_block(watermarkEntry_, watermarkHandler_);
  gtk_entry_set_text(GTK_ENTRY(watermarkEntry_), text.c_str());
  if (watermarkHandler_) g_signal_handler_unblock(watermarkEntry_, watermarkHandler_);
}

// Brings the sidebar in line with what was rendered. The number buttons take the rendered values
// rather than the slider positions, and the highlight comes from the stored background.
void EditorInspector::showRenderState(const EditorRenderSettings& settings, const EditorImageState& image) {
  const RenderProperties& p = settings.properties;
  // The tilt stays neutral: the sliders go back to 15 whatever they were moved to.
  for (const char* key : {"settings.tilt-x", "settings.tilt-y"}) {
    // Written only when the value differs, so an ordinary refresh causes no extra store write.
    if (store_.readDouble(key, 15) != 15) store_.set(key, 15.0);
  }
  // A disabled inset is shown as 0, even though insetValue may hold another number. Both tilts
  // show the fixed 15 to agree with the reset above.
  const std::pair<InspectorSlider, int> shown[] = {{InspectorSlider::padding, p.paddingValue},
                                                   {InspectorSlider::inset, p.insetEnabled ? p.insetValue : 0},
                                                   {InspectorSlider::radius, p.borderRadiusValue},
                                                   {InspectorSlider::shadow, p.shadowValue},
                                                   {InspectorSlider::tiltX, 15},
                                                   {InspectorSlider::tiltY, 15}};
  for (const auto& [slider, value] : shown) {
    if (SliderRow* r = row(slider)) gtk_button_set_label(GTK_BUTTON(r->valueButton), std::to_string(value).c_str());
  }
  gtk_label_set_text(GTK_LABEL(insetStatusLabel_), image.insetControls.statusLabel.c_str());
  gtk_widget_set_visible(insetStatusLabel_, !image.insetControls.statusLabel.empty());
  // Without a colour from the image, the button keeps the one it last showed.
  if (image.borderColor) {
    // No handler id was kept for this button, so its handlers are found by signal. Blocking them
    // keeps a colour set by the program from being reported through inspectorBorderColorChosen().
    g_signal_handlers_block_matched(borderColorButton_, G_SIGNAL_MATCH_ID, g_signal_lookup("color-set", GTK_TYPE_COLOR_BUTTON),
                                    0, nullptr, nullptr, nullptr);
    showColor(borderColorButton_, *image.borderColor);
    g_signal_handlers_unblock_matched(borderColorButton_, G_SIGNAL_MATCH_ID,
                                      g_signal_lookup("color-set", GTK_TYPE_COLOR_BUTTON), 0, nullptr, nullptr, nullptr);
  }

  const std::string background = store_.readString("settings.background-id", "rain");
  // Needs a full pass before the highlighting, because whether "custom" lights up depends on no
  // other button matching. With the default "rain", which has no button, matched stays false and
  // "custom" is marked; with "sky" only the "sky" button is.
  bool matched = false;
  for (auto& b : backgrounds_) {
    if (b->id == background) matched = true;
  }
  for (auto& b : backgrounds_) highlightChoice(b->button, b->id == background || (!matched && b->id == "custom"));

  ratios_->show(p.ratioValue, settings.ratioTemplate);
}

}  // namespace pictova
