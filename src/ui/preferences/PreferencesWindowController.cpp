/*
 * Builds the preferences window the first time it is asked for, then hides and presents that same
 * window for as long as the controller lives. Check boxes are made from the preference table and
 * bound to the settings store, while folder rows, help buttons, file drops and the capture button
 * lead back to controller methods. Setting observers keep the labels and the redaction rules
 * current when a value changes elsewhere. The shortcuts section and the handlers may be set before
 * or after the window exists, so their setters test for it and the build step picks up what is
 * already there. Teardown runs from callbacks to helpers to the window itself.
 */
#include "ui/preferences/PreferencesWindowController.h"

#include <gtk/gtk.h>

#include "foundation/AppVersion.h"
#include "foundation/Log.h"
#include "ui/GtkAlertPresenter.h"
#include "ui/GtkFilePanels.h"
#include "ui/preferences/DroppedFiles.h"
#include "ui/preferences/FileNameTemplate.h"
#include "ui/preferences/FileNameTemplateField.h"
#include "ui/preferences/FolderPreference.h"
#include "ui/preferences/FolderRevealer.h"
#include "ui/preferences/LaunchAtLoginToggle.h"
#include "ui/preferences/OnboardingHint.h"
#include "ui/preferences/PreferenceToggles.h"
#include "ui/preferences/RedactSettingsViewController.h"
#include "ui/preferences/ToggleBinding.h"
#include "ui/preferences/TooltipPopover.h"
#include "ui/OwnWindowGroup.h"

namespace pictova {
namespace {

constexpr const char* kScreenshotPathKey = "settings.screenshot-path";
constexpr const char* kSavePathKey = "settings.save-path";
// This full key serves both to pick the rules out of the preference table, by their dependsOn, and
// to observe the switch. The widget name of the same switch is the shorter "auto-redact".
constexpr const char* kAutoRedactKey = "settings.auto-redact";

constexpr const char* kImageCompressionTitle = "Image Compression";
constexpr const char* kImageCompressionHelp =
    "Image quality will be reduced and color will looks slightly off, but you will get a smaller file size.\n\n"
    "Only compress when \"Save\", \"Save As\", or drag to file.\n\n"
    "Hold Alt while saving to skip compression.";

// A group of controls under a bold heading.
GtkWidget* group(const char* title, const char* name) {
  // The title is escaped before it goes into the markup, so an "&" or "<" in it shows as typed.
  // The box comes back unowned, and the container it is packed into takes it over.
  auto* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 4);
  gtk_widget_set_name(box, name);
  auto* heading = gtk_label_new(nullptr);
  gchar* markup = g_markup_printf_escaped("<b>%s</b>", title);
  gtk_label_set_markup(GTK_LABEL(heading), markup);
  g_free(markup);
  gtk_widget_set_halign(heading, GTK_ALIGN_START);
  gtk_widget_set_margin_bottom(heading, 2);
  gtk_box_pack_start(GTK_BOX(box), heading, FALSE, FALSE, 0);
  return box;
}

// The default indent of 12 sets a control under its group's heading; callers pass 36 for a control
// that belongs to the switch above it.
void add(GtkWidget* groupBox, GtkWidget* child, int indent = 12) {
  gtk_widget_set_margin_start(child, indent);
  gtk_box_pack_start(GTK_BOX(groupBox), child, FALSE, FALSE, 0);
}

GtkWidget* helpButton(const char* name, const char* tooltip) {
  // A text "?" rather than a themed icon: not every icon theme has a question mark.
  auto* button = gtk_button_new_with_label("?");
  gtk_widget_set_name(button, name);
  gtk_widget_set_tooltip_text(button, tooltip);
  gtk_style_context_add_class(gtk_widget_get_style_context(button), "circular");
  // Centred, so that the row does not stretch the round button to its full height.
  gtk_widget_set_valign(button, GTK_ALIGN_CENTER);
  return button;
}

// Calls a member function of the controller from a GTK signal of a button.
template <void (PreferencesWindowController::*Method)()>
void onClicked(GtkButton*, void* self) {
  (static_cast<PreferencesWindowController*>(self)->*Method)();
}

}  // namespace

// The parts of the window that are changed after it is built. The pointers are borrowed: the
// widgets belong to the window's tree. The struct is created by build(), so a null w_ is also how
// the other methods tell that there is no window to update yet.
struct PreferencesWindowController::Widgets {
  GtkWidget* screenshotLocationLabel = nullptr;
  GtkWidget* defaultSaveLocationLabel = nullptr;
  GtkWidget* versionLabel = nullptr;
  GtkWidget* shortcutsGroup = nullptr;
  GtkWidget* shortcutsSlot = nullptr;
  GtkWidget* captureButton = nullptr;
  // The check boxes that are greyed out while automatic redaction is off.
  std::vector<GtkWidget*> rules;
};

// The window is left to build(), so a controller can receive its handlers and its shortcuts
// section before anything is shown.
PreferencesWindowController::PreferencesWindowController(SettingsStore& settings, MainQueue& mainQueue,
                                                         Autostart autostart)
    : settings_(settings),
      mainQueue_(mainQueue),
      autostart_(std::move(autostart)),
      tooltip_(std::make_unique<TooltipPopover>(settings)),
      redactSettings_(std::make_unique<RedactSettingsViewController>(settings, nullptr)) {}

PreferencesWindowController::~PreferencesWindowController() {
  // The folder panel's answer and the hint timer both reach this object through the guard, so it
  // is invalidated before anything they use is taken apart.
  guard_.invalidate();
  visibility_ = nullptr;  // the window's last hiding below is nobody's business
  hintTimer_.cancel();
  // These callbacks write to labels and check boxes of the window, so they go while those widgets
  // still exist.
  observers_.clear();
  // Popovers and open dialogs go before the window they belong to.
  tooltip_.reset();
  redactSettings_.reset();
  alerts_.reset();
  panels_.reset();
  // The bindings, the login check box and the file-name field are attached to widgets in the
  // window, and are released before it is destroyed.
  toggles_.clear();
  launchAtLogin_.reset();
  fileName_.reset();
  // Destroying makes GTK let go of the window and its children; the unref then gives back the
  // reference taken in build(). Without the first step GTK would still keep the toplevel alive.
  if (window_) {
    gtk_widget_destroy(window_);
    g_object_unref(window_);
  }
  // This reference is separate from the window's, so it is released even when the section was set
  // and the window was never built.
  if (shortcutsSection_) g_object_unref(shortcutsSection_);
}

// Makes the check box for a switch of the preference table and ties it to its setting. An unknown
// name is logged and yields a plain label with that name, so callers can pack the result without
// checking it.
GtkWidget* PreferencesWindowController::toggleFor(const char* name) {
  const PreferenceToggle* toggle = findPreferenceToggle(name);
  if (!toggle) {
    PLOG_ERROR("No preference switch named {}", name);
    return gtk_label_new(name);
  }
  // The table holds string views, which need not end in a null character, hence the copies made
  // for GTK.
  auto* check = gtk_check_button_new_with_label(std::string(toggle->label).c_str());
  gtk_widget_set_name(check, name);
  gtk_widget_set_tooltip_text(check, std::string(toggle->tooltip).c_str());
  // The binding is kept in toggles_ until the controller goes; the check box alone would not
  // follow its setting.
  toggles_.push_back(std::make_unique<ToggleBinding>(check, settings_, std::string(toggle->key), toggle->fallback));
  return check;
}

GtkWidget* PreferencesWindowController::buildGeneralGroup() {
  auto* box = group("General", "general-group");
  // This box is not made by toggleFor() because it stands for the autostart entry and has no
  // setting to bind to.
  launchAtLogin_ = std::make_unique<LaunchAtLoginToggle>(autostart_, [this](const std::string& error) {
    // The destructor drops the alert presenter before the check box, so a failure reported in
    // between has nowhere to be shown.
    if (!alerts_) return;
    AlertRequest request;
    request.style = AlertStyle::warning;
    request.messageText = "Launch at Login";
    request.informativeText = "The autostart entry could not be changed: " + error;
    request.attachedToWindow = true;
    alerts_->runAlert(request, [](std::optional<std::size_t>) {});
  });
  add(box, launchAtLogin_->widget());
  add(box, toggleFor("show-status-icon"));
  add(box, toggleFor("hide-window-at-launch"));
  add(box, toggleFor("sounds-on"));
  return box;
}

GtkWidget* PreferencesWindowController::buildCaptureGroup() {
  auto* box = group("Capture and Editor", "capture-group");
  add(box, toggleFor("hide-windows-when-screenshot"));
  add(box, toggleFor("close-after-copy"));
  return box;
}

// Lays out one folder setting: the caption across all three columns, and under it the path, Change
// and Open. The name becomes the prefix of the widget names, so "save-path" gives
// "save-path-label", "save-path-change" and "save-path-open".
GtkWidget* PreferencesWindowController::folderRow(const char* key, const char* title, const char* name) {
  auto* grid = gtk_grid_new();
  gtk_grid_set_column_spacing(GTK_GRID(grid), 6);
  auto* caption = gtk_label_new(title);
  gtk_widget_set_halign(caption, GTK_ALIGN_START);
  auto* path = gtk_label_new(nullptr);
  gtk_widget_set_name(path, (std::string(name) + "-label").c_str());
  // The window cannot be resized by the user, so a long path must not widen it. Cutting in the
  // middle keeps both the start of the path and the last folder readable, and refreshLabels() puts
  // the full path in the tooltip.
  gtk_label_set_ellipsize(GTK_LABEL(path), PANGO_ELLIPSIZE_MIDDLE);
  gtk_label_set_width_chars(GTK_LABEL(path), 28);
  gtk_label_set_max_width_chars(GTK_LABEL(path), 40);
  gtk_label_set_xalign(GTK_LABEL(path), 0);
  gtk_widget_set_hexpand(path, TRUE);
  gtk_style_context_add_class(gtk_widget_get_style_context(path), "dim-label");
  auto* change = gtk_button_new_with_label("Change…");
  gtk_widget_set_name(change, (std::string(name) + "-change").c_str());
  auto* open = gtk_button_new_with_label("Open");
  gtk_widget_set_name(open, (std::string(name) + "-open").c_str());
  gtk_widget_set_tooltip_text(change, "Choose another folder");
  gtk_widget_set_tooltip_text(open, "Show the folder in the file manager");
  // The click handlers are plain functions that capture nothing, so the key travels on the button.
  // Each button owns its copy, which is freed together with it.
  g_object_set_data_full(G_OBJECT(change), "pictova-key", g_strdup(key), g_free);
  g_object_set_data_full(G_OBJECT(open), "pictova-key", g_strdup(key), g_free);
  g_signal_connect(change, "clicked", G_CALLBACK(+[](GtkButton* button, void* self) {
                     static_cast<PreferencesWindowController*>(self)->chooseFolder(
                         static_cast<const char*>(g_object_get_data(G_OBJECT(button), "pictova-key")));
                   }),
                   this);
  g_signal_connect(open, "clicked", G_CALLBACK(+[](GtkButton* button, void* self) {
                     static_cast<PreferencesWindowController*>(self)->openFolder(
                         static_cast<const char*>(g_object_get_data(G_OBJECT(button), "pictova-key")));
                   }),
                   this);
  gtk_grid_attach(GTK_GRID(grid), caption, 0, 0, 3, 1);
  gtk_grid_attach(GTK_GRID(grid), path, 0, 1, 1, 1);
  gtk_grid_attach(GTK_GRID(grid), change, 1, 1, 1, 1);
  gtk_grid_attach(GTK_GRID(grid), open, 2, 1, 1, 1);
  // The label is remembered for refreshLabels(). Any key other than the archive one lands in the
  // save label, so a third folder row would need a member and a branch of its own.
  if (std::string(key) == kScreenshotPathKey) w_->screenshotLocationLabel = path;
  else w_->defaultSaveLocationLabel = path;
  return grid;
}

GtkWidget* PreferencesWindowController::buildFilesGroup() {
  auto* box = group("Files", "files-group");
  add(box, folderRow(kSavePathKey, "Save pictures to:", "save-path"));
  add(box, folderRow(kScreenshotPathKey, "Archives (raw copies of screenshots):", "screenshot-path"));
  add(box, toggleFor("save-screenshot"));

  auto* nameRow = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 4);
  gtk_box_pack_start(GTK_BOX(nameRow), toggleFor("enable-default-file-name"), FALSE, FALSE, 0);
  auto* nameHelp = helpButton("default-file-name-help", "The variables a file name may hold");
  // Written out here because the help popover needs the clicked button as its anchor; the
  // onClicked template passes no button on.
  g_signal_connect(nameHelp, "clicked", G_CALLBACK(+[](GtkButton* button, void* self) {
                     static_cast<PreferencesWindowController*>(self)->showFileNameHelp(GTK_WIDGET(button));
                   }),
                   this);
  gtk_box_pack_start(GTK_BOX(nameRow), nameHelp, FALSE, FALSE, 0);
  add(box, nameRow);
  // The field sits under its switch at the deeper indent. It is owned here, not by the box,
  // because it also carries the link between the entry and the setting.
  fileName_ = std::make_unique<FileNameTemplateField>(settings_);
  add(box, fileName_->widget(), 36);

  auto* compressionRow = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 4);
  gtk_box_pack_start(GTK_BOX(compressionRow), toggleFor("image-compression"), FALSE, FALSE, 0);
  auto* compressionHelp = helpButton("image-compression-help", "What compression does");
  g_signal_connect(compressionHelp, "clicked",
                   G_CALLBACK(onClicked<&PreferencesWindowController::showImageCompressionHelp>), this);
  gtk_box_pack_start(GTK_BOX(compressionRow), compressionHelp, FALSE, FALSE, 0);
  add(box, compressionRow);
  return box;
}

GtkWidget* PreferencesWindowController::buildRedactionGroup() {
  auto* box = group("Redaction", "redaction-group");
  add(box, toggleFor("auto-redact"));
  // The rules come from the table in its own order, so a new entry that depends on automatic
  // redaction appears here without a change to this method. The comparison is with the full
  // settings key.
  for (const PreferenceToggle& toggle : preferenceToggles()) {
    if (toggle.dependsOn != kAutoRedactKey) continue;
    GtkWidget* rule = toggleFor(std::string(toggle.name).c_str());
    w_->rules.push_back(rule);
    add(box, rule, 36);
  }
  auto* more = gtk_button_new_with_label("Redaction Colour and Rules…");
  gtk_widget_set_name(more, "redact-settings-button");
  gtk_widget_set_halign(more, GTK_ALIGN_START);
  gtk_widget_set_tooltip_text(more, "The colour of redaction boxes and the rules, as the editor shows them");
  g_signal_connect(more, "clicked", G_CALLBACK(+[](GtkButton* button, void* self) {
                     static_cast<PreferencesWindowController*>(self)->redactSettings_->showPopover(GTK_WIDGET(button));
                   }),
                   this);
  add(box, more);
  // The switch can change outside this check box too, so the rules follow the setting and not the
  // click.
  observers_.push_back(settings_.observe(kAutoRedactKey, [this](const std::string&) { refreshRuleSensitivity(); }));
  return box;
}

// Runs once, from showWindow(). The order matters in places: the widget struct comes first because
// the group builders store pointers in it, and visibility is settled last, after the general show.
void PreferencesWindowController::build() {
  w_ = std::make_unique<Widgets>();
  // The extra reference keeps the pointer valid until the destructor, whatever GTK does with the
  // window.
  window_ = GTK_WIDGET(g_object_ref_sink(gtk_window_new(GTK_WINDOW_TOPLEVEL)));
  giveOwnWindowGroup(GTK_WINDOW(window_));
  gtk_widget_set_name(window_, "preferences-window");
  gtk_window_set_title(GTK_WINDOW(window_), kTitle);
  gtk_window_set_resizable(GTK_WINDOW(window_), FALSE);
  gtk_window_set_position(GTK_WINDOW(window_), GTK_WIN_POS_CENTER);
  // Both are tied to this window, so they are made after it and dropped before it.
  panels_ = std::make_unique<GtkFilePanels>(GTK_WINDOW(window_));
  alerts_ = std::make_unique<GtkAlertPresenter>(GTK_WINDOW(window_));

  auto* columns = gtk_grid_new();
  gtk_container_set_border_width(GTK_CONTAINER(columns), 18);
  gtk_grid_set_column_spacing(GTK_GRID(columns), 32);
  gtk_grid_set_row_spacing(GTK_GRID(columns), 18);

  auto* left = gtk_box_new(GTK_ORIENTATION_VERTICAL, 18);
  gtk_box_pack_start(GTK_BOX(left), buildGeneralGroup(), FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(left), buildCaptureGroup(), FALSE, FALSE, 0);
  w_->shortcutsGroup = group("Shortcuts", "shortcuts-group");
  // An empty place for the section that setShortcutsSection() supplies; the heading around it
  // stays hidden while there is none.
  w_->shortcutsSlot = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  add(w_->shortcutsGroup, w_->shortcutsSlot);
  gtk_box_pack_start(GTK_BOX(left), w_->shortcutsGroup, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(left), buildRedactionGroup(), FALSE, FALSE, 0);

  auto* right = gtk_box_new(GTK_ORIENTATION_VERTICAL, 18);
  gtk_box_pack_start(GTK_BOX(right), buildFilesGroup(), FALSE, FALSE, 0);

  gtk_grid_attach(GTK_GRID(columns), left, 0, 0, 1, 1);
  gtk_grid_attach(GTK_GRID(columns), right, 1, 0, 1, 1);

  auto* footer = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
  w_->versionLabel = gtk_label_new(nullptr);
  gtk_widget_set_name(w_->versionLabel, "version-label");
  gtk_style_context_add_class(gtk_widget_get_style_context(w_->versionLabel), "dim-label");
  gtk_box_pack_start(GTK_BOX(footer), w_->versionLabel, FALSE, FALSE, 0);
  w_->captureButton = gtk_button_new_with_label("Take Screenshot");
  gtk_widget_set_name(w_->captureButton, "take-screenshot");
  gtk_widget_set_tooltip_text(w_->captureButton, "Select a region of the screen and open it in the editor");
  g_signal_connect(w_->captureButton, "clicked", G_CALLBACK(+[](GtkButton*, void* self) {
                     auto* controller = static_cast<PreferencesWindowController*>(self);
                     if (controller->startCapture_) controller->startCapture_();
                   }),
                   this);
  gtk_box_pack_end(GTK_BOX(footer), w_->captureButton, FALSE, FALSE, 0);
  gtk_grid_attach(GTK_GRID(columns), footer, 0, 1, 2, 1);
  gtk_container_add(GTK_CONTAINER(window_), columns);

  // Closing hides: the window is made once and shown again.
  g_signal_connect(window_, "delete-event", G_CALLBACK(gtk_widget_hide_on_delete), nullptr);
  // The handler runs before the window passes the key to the focused widget, so Escape closes even
  // while a text entry has the focus. Returning FALSE lets the other keys through.
  g_signal_connect(window_, "key-press-event", G_CALLBACK(+[](GtkWidget*, GdkEventKey* event, void* self) -> gboolean {
                     if (event->keyval != GDK_KEY_Escape) return FALSE;
                     static_cast<PreferencesWindowController*>(self)->close();
                     return TRUE;
                   }),
                   this);
  // Runs at every appearance, not just the first: the autostart entry may have changed outside the
  // program, and the welcome hint is timed anew.
  g_signal_connect(window_, "map", G_CALLBACK(+[](GtkWidget*, void* self) {
                     auto* controller = static_cast<PreferencesWindowController*>(self);
                     controller->launchAtLogin_->showEntryState();
                     controller->scheduleOnboardingHint();
                   }),
                   this);

  // The handler is looked up when the signal arrives, so one set after the window was built is
  // still told. The same holds for hiding, which reports both Escape and the close button.
  g_signal_connect(window_, "show", G_CALLBACK(+[](GtkWidget*, void* self) {
                     auto* controller = static_cast<PreferencesWindowController*>(self);
                     if (controller->visibility_) controller->visibility_(true);
                   }),
                   this);
  g_signal_connect(window_, "hide", G_CALLBACK(+[](GtkWidget*, void* self) {
                     auto* controller = static_cast<PreferencesWindowController*>(self);
                     if (controller->visibility_) controller->visibility_(false);
                   }),
                   this);

  // With the default behaviours on, GTK answers the motion, highlights the window and finishes the
  // drag itself, so the handler below only has to read the data.
  gtk_drag_dest_set(window_, GTK_DEST_DEFAULT_ALL, nullptr, 0, GDK_ACTION_COPY);
  gtk_drag_dest_add_uri_targets(window_);
  g_signal_connect(window_, "drag-data-received",
                   G_CALLBACK(+[](GtkWidget*, GdkDragContext*, int, int, GtkSelectionData* data, unsigned, unsigned,
                                  void* self) {
                     std::vector<std::string> uris;
                     // The result is null when the data holds no URI list. The drop then goes on
                     // as an empty list, which receivedUris() ignores.
                     if (gchar** list = gtk_selection_data_get_uris(data)) {
                       for (gchar** uri = list; *uri; ++uri) uris.emplace_back(*uri);
                       g_strfreev(list);
                     }
                     static_cast<PreferencesWindowController*>(self)->receivedUris(std::move(uris));
                   }),
                   this);

  observers_.push_back(settings_.observe(kScreenshotPathKey, [this](const std::string&) { refreshLabels(); }));
  observers_.push_back(settings_.observe(kSavePathKey, [this](const std::string&) { refreshLabels(); }));
  refreshLabels();
  // Shows the contents but not the window, which waits for showWindow(). The capture button and
  // the shortcuts group are hidden after this call, because it would make them visible again.
  gtk_widget_show_all(columns);
  refreshRuleSensitivity();
  gtk_widget_set_visible(w_->captureButton, startCapture_ != nullptr);
  // A section set before the window existed is packed here. It comes after the general show, so it
  // needs a show of its own below.
  if (shortcutsSection_) gtk_box_pack_start(GTK_BOX(w_->shortcutsSlot), shortcutsSection_, FALSE, FALSE, 0);
  gtk_widget_set_visible(w_->shortcutsGroup, shortcutsSection_ != nullptr);
  if (shortcutsSection_) gtk_widget_show_all(shortcutsSection_);
}

// Without a display no window can be made, so the call ends before build() and leaves nothing half
// done; a later call starts afresh.
void PreferencesWindowController::showWindow() {
  if (!gdk_display_get_default()) {
    PLOG_WARNING("No display to show the preferences window on");
    return;
  }
  if (!window_) build();
  gtk_window_present(GTK_WINDOW(window_));
}

void PreferencesWindowController::close() {
  // A hint still waiting, or already open, must not outlast the window it points into.
  hintTimer_.cancel();
  tooltip_->close();
  if (window_) gtk_widget_hide(window_);
}

bool PreferencesWindowController::isVisible() const { return window_ && gtk_widget_get_visible(window_); }

// Replaces the section and may be called before or after the window is built; null takes it out
// and hides the whole group. Passing the current section again does nothing, which avoids
// releasing a widget that is about to be used.
void PreferencesWindowController::setShortcutsSection(GtkWidget* section) {
  if (shortcutsSection_ == section) return;
  if (shortcutsSection_) {
    // The old section is in the slot only once the window has been built. It is removed before our
    // reference is given up, so the pointer is still valid for the call.
    if (w_) gtk_container_remove(GTK_CONTAINER(w_->shortcutsSlot), shortcutsSection_);
    g_object_unref(shortcutsSection_);
  }
  // Takes a reference of our own, which keeps the section alive while there is no window to hold
  // it.
  shortcutsSection_ = section ? GTK_WIDGET(g_object_ref_sink(section)) : nullptr;
  if (!w_) return;
  if (shortcutsSection_) {
    gtk_box_pack_start(GTK_BOX(w_->shortcutsSlot), shortcutsSection_, FALSE, FALSE, 0);
    gtk_widget_show_all(shortcutsSection_);
  }
  gtk_widget_set_visible(w_->shortcutsGroup, shortcutsSection_ != nullptr);
}

void PreferencesWindowController::setStartCaptureHandler(std::function<void()> handler) {
  startCapture_ = std::move(handler);
  // Without a handler the button would do nothing, so it is hidden. Before the window exists,
  // build() makes the same choice.
  if (w_) gtk_widget_set_visible(w_->captureButton, startCapture_ != nullptr);
}

void PreferencesWindowController::refreshLabels() {
  if (!w_) return;
  gtk_label_set_text(GTK_LABEL(w_->screenshotLocationLabel),
                     FolderPreference(settings_, kScreenshotPathKey).label().c_str());
  gtk_label_set_text(GTK_LABEL(w_->defaultSaveLocationLabel), FolderPreference(settings_, kSavePathKey).label().c_str());
  // The visible text may be cut in the middle, so the tooltip repeats the whole path.
  gtk_widget_set_tooltip_text(w_->screenshotLocationLabel, gtk_label_get_text(GTK_LABEL(w_->screenshotLocationLabel)));
  gtk_widget_set_tooltip_text(w_->defaultSaveLocationLabel, gtk_label_get_text(GTK_LABEL(w_->defaultSaveLocationLabel)));
  gtk_label_set_text(GTK_LABEL(w_->versionLabel), ("v" + shortVersion()).c_str());
}

void PreferencesWindowController::refreshRuleSensitivity() {
  if (!w_) return;
  // Reading through the table applies the switch's own fallback when the key is missing. The table
  // must keep a switch of this name, since the result is used directly. Greying a rule out leaves
  // its stored value as it is.
  const bool on = findPreferenceToggle("auto-redact")->read(settings_);
  for (GtkWidget* rule : w_->rules) gtk_widget_set_sensitive(rule, on);
}

void PreferencesWindowController::chooseFolder(const std::string& key) {
  FolderPanelRequest request;
  request.title = FolderPreference::kChooserTitle;
  request.canCreateFolders = true;
  // The chooser opens at the nearest folder that exists: with "/data/shots/new" stored and only
  // "/data/shots" on disk, it starts in "/data/shots".
  request.startingFolder = FolderPreference(settings_, key).chooserStartingFolder();
  // The answer may come after this method has returned, so the key is captured by value.
  panels_->runFolderPanel(request, guard_.wrap([this, key](std::optional<std::filesystem::path> chosen) {
    // Cancelled: nothing changes.
    if (!chosen) return;
    // A path that is not absolute is refused and the setting stays. The labels are read back from
    // the setting, so they then still show the old folder.
    FolderPreference(settings_, key).choose(*chosen);
    refreshLabels();
  }));
}

void PreferencesWindowController::openFolder(const std::string& key) {
  std::string error;
  // A stored folder that does not exist yet is created here, with its parents, so Open works
  // before anything was saved. When nothing is stored or the folder cannot be made, the reason
  // goes to the log and no file manager opens.
  const auto folder = FolderPreference(settings_, key).folderToOpen(&error);
  if (!folder) {
    PLOG_DEBUG("Fail to save to history: {}", error);
    return;
  }
  revealFolder(*folder);
}

void PreferencesWindowController::showImageCompressionHelp() {
  AlertRequest request;
  request.style = AlertStyle::informational;
  request.messageText = kImageCompressionTitle;
  request.informativeText = kImageCompressionHelp;
  request.buttons = {"OK"};
  request.attachedToWindow = true;
  alerts_->runAlert(request, [](std::optional<std::size_t>) {});
}

void PreferencesWindowController::showFileNameHelp(GtkWidget* button) {
  tooltip_->show(button, GTK_POS_RIGHT, FileNameTemplate::kHelpText);
}

void PreferencesWindowController::scheduleOnboardingHint() {
  // Dropping the earlier timer keeps one hint pending at most. A window shown, hidden and shown
  // again 0.6 seconds later gets its hint 1.0 second after the second showing, at 1.6.
  hintTimer_.cancel();
  // The section is the hint's anchor, so without one there is nothing to point at.
  if (!shortcutsSection_ || !OnboardingHint(settings_).shouldSchedule()) return;
  hintTimer_ = mainQueue_.postAfter(OnboardingHint::kDelaySeconds, guard_.wrap([this] { showOnboardingHint(); }));
}

void PreferencesWindowController::showOnboardingHint() {
  // Checked again because things may change during the delay: the close button hides the window
  // without cancelling the timer, and the section may be taken out. Whether the hint was dismissed
  // for good is read only now.
  if (!isVisible() || !shortcutsSection_ || !OnboardingHint(settings_).shouldShow()) return;
  // The id is the one shouldShow() looks up behind its prefix, so both must stay the same for a
  // dismissal to count.
  tooltip_->show(shortcutsSection_, GTK_POS_BOTTOM, OnboardingHint::kText, std::string(OnboardingHint::kOnceId));
  PLOG_INFO("the welcome hint is shown");
}

void PreferencesWindowController::receivedUris(std::vector<std::string> uris) {
  // Only local files are left after this: two files dropped together with a web address give two
  // paths, in the order of the drop. If none remain, the drop ends without a call to the handler.
  auto paths = droppedFilePaths(uris);
  if (paths.empty()) return;
  if (!openFiles_) {
    PLOG_WARNING("{} dropped files and nothing to open them with", paths.size());
    return;
  }
  openFiles_(std::move(paths));
}

}  // namespace pictova
