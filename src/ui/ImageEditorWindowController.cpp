/*
 * Puts one editor into a GTK window: a header bar with commands and menus, the canvas, and a
 * sidebar with the inspector. Commands come from the "editor" action group or from the key handler
 * and go to the view controller; the exports and the menu actions run inside runCommand, so that
 * optionKeyHeld can tell which modifiers started them. In the other direction the editor asks the
 * window to freeze input, hide, take a title or close. An invisible window is either handed to an
 * offscreen host or kept mapped but transparent, and moved off the screen where nothing
 * composites; present undoes this. Closing passes through closeEditor, which runs once and leaves
 * window_ and the widget pointers null, hence the many null checks.
 */
#include "ui/ImageEditorWindowController.h"

#include <gtk/gtk.h>

#include <cmath>
#include <tuple>

#include "foundation/Log.h"
#include "ui/GObjectPtr.h"
#include "ui/EditorToolbar.h"
#include "ui/ShareMenu.h"
#include "ui/OwnWindowGroup.h"
#include "ui/inspector/AnnotationInspector.h"
#include "ui/inspector/EditorInspectorController.h"

namespace pictova {

namespace {

// The controller behind a window callback, while it lives.
struct WindowReference {
  // The flag belongs to the controller; callbacks hold it weakly beside a raw pointer, which may
  // be used only after get has checked the flag.
  std::weak_ptr<bool> alive;
  ImageEditorWindowController* controller;
  ImageEditorWindowController* get() const {
    // Two ways to be dead: the flag is gone with its controller, or it is false because the
    // destructor has begun and the members are being taken down.
    auto locked = alive.lock();
    return locked && *locked ? controller : nullptr;
  }
};

// Adds one action to the group. The callback data lives on the heap and is freed with the signal
// closure, so it lasts as long as the action can fire.
void addAction(GSimpleActionGroup* group, const char* name, std::function<void(ImageEditorViewController&)> run,
               ImageEditorWindowController* controller, std::weak_ptr<bool> alive) {
  struct Data {
    WindowReference window;
    std::function<void(ImageEditorViewController&)> run;
  };
  GObjectPtr<GSimpleAction> action(g_simple_action_new(name, nullptr));
  g_signal_connect_data(action.get(), "activate", G_CALLBACK(+[](GSimpleAction*, GVariant*, gpointer data) {
                          auto* d = static_cast<Data*>(data);
                          auto* controller = d->window.get();
                          if (!controller) return;
                          GdkModifierType state = GdkModifierType(0);
                          // With no current event the state stays 0, and the command runs as if no
                          // modifier were held.
                          gtk_get_current_event_state(&state);
                          controller->runCommand(state, [&] { d->run(controller->viewController()); });
                        }),
                        new Data{WindowReference{std::move(alive), controller}, std::move(run)},
                        [](gpointer data, GClosure*) { delete static_cast<Data*>(data); }, GConnectFlags(0));
  // The map takes its own reference; the local one is dropped at the end of the function.
  g_action_map_add_action(G_ACTION_MAP(group), G_ACTION(action.get()));
}

// The button carries no click handler: GTK looks up the action name in the groups of the widgets
// above it, here the one inserted into the window.
GtkWidget* commandButton(const char* label, const char* action) {
  GtkWidget* button = gtk_button_new_with_label(label);
  gtk_actionable_set_action_name(GTK_ACTIONABLE(button), action);
  // A click leaves the keyboard focus where it was, so the page goes on receiving keys.
  gtk_widget_set_focus_on_click(button, FALSE);
  return button;
}

}  // namespace

std::shared_ptr<ImageEditorWindowController> ImageEditorWindowController::create(Dependencies dependencies) {
  std::shared_ptr<ImageEditorWindowController> controller(new ImageEditorWindowController());
  // Taken before the dependencies are moved from; the reference is to the store itself, so it
  // stays valid after the move.
  SettingsStore& settings = dependencies.settings;
  // The window first: the editor's alerts and file choosers belong to it.
  controller->viewController_ = ImageEditorViewController::create(std::move(dependencies), controller->window_);
  // A second step rather than part of the constructor, because the widgets are built around
  // viewController_, which in turn needed the window.
  controller->build(settings);
  return controller;
}

ImageEditorWindowController::ImageEditorWindowController()
    : window_(GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL))) {
  // GTK owns a toplevel window and drops its own reference on destroy. This extra one keeps
  // window_ valid until closeEditor gives it back.
  g_object_ref(window_);
  giveOwnWindowGroup(window_);
}

// Runs once, with viewController_ already set. The actions come first, then the widgets that name
// them, and last the handlers that reach into those widgets.
void ImageEditorWindowController::build(SettingsStore& settings) {
  gtk_window_set_default_size(window_, kInitialWidth, kInitialHeight);
  gtk_window_set_title(window_, "Pictova");
  gtk_window_set_role(window_, "editor");

  GObjectPtr<GSimpleActionGroup> actions(g_simple_action_group_new());
  auto add = [&](const char* name, std::function<void(ImageEditorViewController&)> run) {
    addAction(actions.get(), name, std::move(run), this, alive_);
  };
  add("copy", [](ImageEditorViewController& v) { v.copyImage(); });
  add("save", [](ImageEditorViewController& v) { v.save(); });
  add("zoom-in", [](ImageEditorViewController& v) { v.zoomIn(); });
  add("zoom-out", [](ImageEditorViewController& v) { v.zoomOut(); });
  // A fit the user asks for may enlarge a small image; the fit after a load passes false.
  add("zoom-to-fit", [](ImageEditorViewController& v) { v.zoomToFit(true); });
  add("zoom-50", [](ImageEditorViewController& v) { v.zoom50(); });
  add("zoom-100", [](ImageEditorViewController& v) { v.resetZoom(); });
  add("zoom-200", [](ImageEditorViewController& v) { v.zoom200(); });
  add("save-as", [](ImageEditorViewController& v) { v.saveAs(); });
  add("copy-original", [](ImageEditorViewController& v) { v.copyOriginal(); });
  add("save-original", [](ImageEditorViewController& v) { v.saveOriginal(); });
  add("smart-wrap", [](ImageEditorViewController& v) { v.activateSmartWrapText(); });
  // The prefix and the names above together form the action names of the buttons and menus: "copy"
  // is reached as "editor.copy". A name that matches no action leaves its button or menu item
  // insensitive.
  gtk_widget_insert_action_group(GTK_WIDGET(window_), "editor", G_ACTION_GROUP(actions.get()));

  headerBar_ = gtk_header_bar_new();
  gtk_header_bar_set_show_close_button(GTK_HEADER_BAR(headerBar_), TRUE);
  gtk_header_bar_set_title(GTK_HEADER_BAR(headerBar_), "Pictova");
  copyButton_ = commandButton("Copy", "editor.copy");
  saveButton_ = commandButton("Save", "editor.save");
  gtk_style_context_add_class(gtk_widget_get_style_context(copyButton_), "suggested-action");

  GObjectPtr<GMenu> menu(g_menu_new());
  GObjectPtr<GMenu> steps(g_menu_new());
  g_menu_append(steps.get(), "Zoom In", "editor.zoom-in");
  g_menu_append(steps.get(), "Zoom Out", "editor.zoom-out");
  GObjectPtr<GMenu> fit(g_menu_new());
  g_menu_append(fit.get(), "Zoom To Fit", "editor.zoom-to-fit");
  GObjectPtr<GMenu> fixed(g_menu_new());
  g_menu_append(fixed.get(), "50%", "editor.zoom-50");
  g_menu_append(fixed.get(), "100%", "editor.zoom-100");
  g_menu_append(fixed.get(), "200%", "editor.zoom-200");
  // Sections without a label appear as groups divided by separators.
  g_menu_append_section(menu.get(), nullptr, G_MENU_MODEL(steps.get()));
  g_menu_append_section(menu.get(), nullptr, G_MENU_MODEL(fit.get()));
  g_menu_append_section(menu.get(), nullptr, G_MENU_MODEL(fixed.get()));
  zoomButton_ = gtk_menu_button_new();
  gtk_menu_button_set_menu_model(GTK_MENU_BUTTON(zoomButton_), G_MENU_MODEL(menu.get()));
  // The first label is read from the editor; later changes arrive through the zoom title handler
  // set below.
  gtk_button_set_label(GTK_BUTTON(zoomButton_), viewController_->zoomTitle().c_str());
  gtk_widget_set_focus_on_click(zoomButton_, FALSE);

  // The rest of the editor's commands, in its main menu.
  GObjectPtr<GMenu> mainMenu(g_menu_new());
  GObjectPtr<GMenu> exports(g_menu_new());
  g_menu_append(exports.get(), "Save _As…", "editor.save-as");
  g_menu_append(exports.get(), "Copy _Original", "editor.copy-original");
  g_menu_append(exports.get(), "Save O_riginal…", "editor.save-original");
  GObjectPtr<GMenu> text(g_menu_new());
  g_menu_append(text.get(), "Smart _Wrap Text", "editor.smart-wrap");
  g_menu_append_section(mainMenu.get(), nullptr, G_MENU_MODEL(exports.get()));
  g_menu_append_section(mainMenu.get(), nullptr, G_MENU_MODEL(text.get()));
  menuButton_ = gtk_menu_button_new();
  gtk_button_set_image(GTK_BUTTON(menuButton_), gtk_image_new_from_icon_name("open-menu-symbolic", GTK_ICON_SIZE_BUTTON));
  gtk_menu_button_set_menu_model(GTK_MENU_BUTTON(menuButton_), G_MENU_MODEL(mainMenu.get()));
  gtk_widget_set_tooltip_text(menuButton_, "Main menu (F10)");
  gtk_widget_set_focus_on_click(menuButton_, FALSE);

  // Widgets packed at the end line up from the edge inward in the order of the calls: menu, Copy,
  // Save, then the inspector toggle, the tips and the share button further down.
  gtk_header_bar_pack_end(GTK_HEADER_BAR(headerBar_), menuButton_);
  gtk_header_bar_pack_end(GTK_HEADER_BAR(headerBar_), copyButton_);
  gtk_header_bar_pack_end(GTK_HEADER_BAR(headerBar_), saveButton_);
  gtk_header_bar_pack_start(GTK_HEADER_BAR(headerBar_), zoomButton_);

  // The annotation tools: their toggles and colour beside the zoom, the tips at the other end.
  toolbar_ = std::make_unique<EditorToolbar>(viewController_->annotationTools(), window_);
  gtk_header_bar_pack_start(GTK_HEADER_BAR(headerBar_), toolbar_->toolsWidget());

  // The inspector: a sidebar on the right, shown or hidden with the header bar's toggle (F9).
  inspector_ = std::make_unique<EditorInspectorController>(settings, *viewController_, GTK_WIDGET(window_));
  inspectorRevealer_ = gtk_revealer_new();
  gtk_revealer_set_transition_type(GTK_REVEALER(inspectorRevealer_), GTK_REVEALER_TRANSITION_TYPE_SLIDE_LEFT);
  gtk_revealer_set_reveal_child(GTK_REVEALER(inspectorRevealer_), TRUE);
  gtk_widget_set_hexpand(inspectorRevealer_, FALSE);
  gtk_container_add(GTK_CONTAINER(inspectorRevealer_), inspector_->widget());
  inspectorToggle_ = gtk_toggle_button_new();
  gtk_button_set_image(GTK_BUTTON(inspectorToggle_),
                       gtk_image_new_from_icon_name("sidebar-show-right-symbolic", GTK_ICON_SIZE_BUTTON));
  gtk_widget_set_tooltip_text(inspectorToggle_, "Show or hide the inspector (F9)");
  gtk_widget_set_focus_on_click(inspectorToggle_, FALSE);
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(inspectorToggle_), TRUE);
  // The binding goes one way, from toggle to sidebar, and copies nothing when it is made. That is
  // why both sides were set to TRUE beforehand; F9 therefore changes the toggle, not the revealer.
  g_object_bind_property(inspectorToggle_, "active", inspectorRevealer_, "reveal-child", G_BINDING_DEFAULT);
  gtk_header_bar_pack_end(GTK_HEADER_BAR(headerBar_), inspectorToggle_);
  gtk_header_bar_pack_end(GTK_HEADER_BAR(headerBar_), toolbar_->tipsButton());
  // The menu holds the editor weakly and gets no file once the editor is gone.
  share_ = std::make_unique<ShareMenu>(window_, [view = std::weak_ptr<ImageEditorViewController>(viewController_)] {
    auto editor = view.lock();
    return editor ? editor->writeShareFile() : std::nullopt;
  });
  gtk_header_bar_pack_end(GTK_HEADER_BAR(headerBar_), share_->widget());
  annotationInspector_ = std::make_unique<AnnotationInspector>(viewController_->annotationTools());
  // The annotation groups sit inside the inspector's own widget, so annotationInspector_ has to go
  // before inspector_ when the window closes.
  inspector_->inspector().addAnnotationGroups(annotationInspector_->widget());

  GtkWidget* body = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
  // The canvas takes up the spare width; the separator and the sidebar keep their natural width.
  gtk_box_pack_start(GTK_BOX(body), viewController_->widget(), TRUE, TRUE, 0);
  gtk_box_pack_start(GTK_BOX(body), gtk_separator_new(GTK_ORIENTATION_VERTICAL), FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(body), inspectorRevealer_, FALSE, FALSE, 0);
  // A custom title bar has to be set before the window is realized, which setInputEnabled or the
  // first show does.
  gtk_window_set_titlebar(window_, headerBar_);
  gtk_container_add(GTK_CONTAINER(window_), body);
  // Only the contents are shown here. The window itself waits for present or presentInvisibly.
  gtk_widget_show_all(headerBar_);
  gtk_widget_show_all(body);
  gtk_widget_show(viewController_->widget());
  viewController_->attachWindow(window_, this);
  // A plain pointer to this controller, taken back in closeEditor.
  viewController_->annotationTools().setView(this);

  const WindowReference self{alive_, this};
  viewController_->setZoomTitleHandler([self](const std::string& title) {
    // The controller can outlive its window: the flag is then still true while the widget pointers
    // are null, so the handlers here check both.
    if (auto* c = self.get(); c && c->zoomButton_) gtk_button_set_label(GTK_BUTTON(c->zoomButton_), title.c_str());
  });
  viewController_->setWindowPlacement(ImageEditorViewController::WindowPlacement{
      [self]() -> std::optional<DesktopRect> {
        auto* c = self.get();
        if (!c || !c->window_) return std::nullopt;
        int x = 0, y = 0, width = 0, height = 0;
        gtk_window_get_position(c->window_, &x, &y);
        gtk_window_get_size(c->window_, &width, &height);
        // The real coordinates are off the screen at this point. A window meant for 200,150
        // answers 200,150, while its size is read from the window as it is.
        if (c->placedOffScreenFrom_) std::tie(x, y) = *c->placedOffScreenFrom_;
        return DesktopRect{double(x), double(y), double(width), double(height)};
      },
      [self](const DesktopRect& frame) {
        auto* c = self.get();
        if (!c || !c->window_) return;
        const int x = static_cast<int>(std::lround(frame.x));
        const int y = static_cast<int>(std::lround(frame.y));
        // GTK takes only positive sizes: a width of 0.3 rounds to 0 and becomes 1.
        const int width = std::max(1, static_cast<int>(std::lround(frame.width)));
        const int height = std::max(1, static_cast<int>(std::lround(frame.height)));
        // The size is applied at once even to a window parked off the screen; only its position is
        // put off.
        gtk_window_resize(c->window_, width, height);
        // Content kept offscreen while invisible (Wayland) takes the size the window will have.
        if (c->offscreen_) c->offscreen_->resize(width, height);
        // A window kept out of sight goes there when it is shown.
        if (c->placedOffScreenFrom_) c->placedOffScreenFrom_ = std::make_pair(x, y);
        else gtk_window_move(c->window_, x, y);
      }});
  viewController_->setShareEnabledHandler([self](bool enabled) {
    if (auto* c = self.get(); c && c->share_) c->share_->setEnabled(enabled);
  });
  viewController_->setAnnotationDefaultsChangedHandler([self] {
    if (auto* c = self.get(); c && c->inspector_) c->inspector_->annotationDefaultsChanged();
  });
  viewController_->setCloseRequestHandler([self] {
    if (auto* c = self.get()) c->requestClose();
  });

  // TRUE stops GTK from destroying the window by itself. It goes in closeEditor, either at once or
  // after the editor has finished its image.
  g_signal_connect(window_, "delete-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer data) -> gboolean {
                     static_cast<ImageEditorWindowController*>(data)->requestClose();
                     return TRUE;
                   }),
                   this);
  g_signal_connect(window_, "key-press-event", G_CALLBACK(+[](GtkWidget*, GdkEventKey* event, gpointer data) -> gboolean {
                     auto* controller = static_cast<ImageEditorWindowController*>(data);
                     // A frozen window swallows every key; nothing reaches the page.
                     if (controller->frozen_) return TRUE;
                     // This handler runs before the window passes the key to the focused widget,
                     // so the editor's shortcuts win over the page, and FALSE lets the page have
                     // the key.
                     return controller->handleKey(event->keyval, event->state);
                   }),
                   this);
  // A frozen window takes no clicks either.
  g_signal_connect(window_, "button-press-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer data) -> gboolean {
                     return static_cast<ImageEditorWindowController*>(data)->frozen_;
                   }),
                   this);
}

// Clearing the flag first silences the callbacks still held by the editor and the actions. The
// closed handler is dropped before closeEditor, so an owner is not called back from within the
// destruction.
ImageEditorWindowController::~ImageEditorWindowController() {
  *alive_ = false;
  if (!closed_) {
    viewController_->tearDown();
    closedHandler_ = nullptr;
    closeEditor();
  }
}

bool ImageEditorWindowController::mapped() const { return window_ && gtk_widget_get_mapped(GTK_WIDGET(window_)); }

std::string ImageEditorWindowController::title() const {
  if (!window_) return {};
  const char* text = gtk_window_get_title(window_);
  return text ? text : "";
}

std::string ImageEditorWindowController::zoomButtonTitle() const {
  const char* text = zoomButton_ ? gtk_button_get_label(GTK_BUTTON(zoomButton_)) : nullptr;
  return text ? text : "";
}

// Loading ------------------------------------------------------------------------------------------

void ImageEditorWindowController::prepareForNewImage() {
  viewController_->prepareForNewImage();
  // After the preparation, because that may change the presets and render settings the inspector
  // displays.
  if (inspector_) inspector_->showRenderState();
}

void ImageEditorWindowController::loadCapture(EditorCaptureLoadRequest request, LoadCompletion completion) {
  const WindowReference self{alive_, this};
  viewController_->loadCapture(std::move(request), [self, completion](std::optional<EditorCaptureLoadError> error) {
    // The fit and the inspector update happen before the caller's completion, so it finds the
    // window in its final state. The completion runs with or without an error, even when the
    // window controller is gone.
    if (!error) {
      if (auto* c = self.get()) {
        c->viewController_->zoomToFit(false);
        if (c->inspector_) c->inspector_->showRenderState();
      }
    }
    completion(error);
  });
}

void ImageEditorWindowController::loadLegacy(const std::filesystem::path& file, LoadCompletion completion) {
  // Only passes the result on; unlike loadCapture it adds no fit and no inspector update.
  viewController_->loadLegacy(file, [completion](std::optional<EditorCaptureLoadError> error) { completion(error); });
}

// Presentation -------------------------------------------------------------------------------------

void ImageEditorWindowController::setInputEnabled(bool enabled) {
  if (!window_) return;
  // The input shape belongs to the GdkWindow, which does not exist before the widget is realized.
  gtk_widget_realize(GTK_WIDGET(window_));
  GdkWindow* gdkWindow = gtk_widget_get_window(GTK_WIDGET(window_));
  if (!gdkWindow) return;
  if (enabled) {
    // A null region removes the shape, so the whole window takes the pointer again. The empty
    // region below does the opposite: no point of the window is hit, and clicks go to whatever
    // lies beneath.
    gdk_window_input_shape_combine_region(gdkWindow, nullptr, 0, 0);
    return;
  }
  cairo_region_t* nothing = cairo_region_create();
  gdk_window_input_shape_combine_region(gdkWindow, nothing, 0, 0);
  cairo_region_destroy(nothing);
}

void ImageEditorWindowController::present() {
  if (!window_) return;
  // The counterpart of adopt in presentInvisibly and hideForClosing; it is called here whether or
  // not anything was adopted.
  offscreen_->giveBack();
  if (placedOffScreenFrom_) {
    // Managed by the window manager again, at the place the load chose.
    gtk_widget_hide(GTK_WIDGET(window_));
    // A window manager looks at this flag when a window is mapped, so it changes while the window
    // is hidden and counts from the show below.
    gdk_window_set_override_redirect(gtk_widget_get_window(GTK_WIDGET(window_)), FALSE);
    gtk_window_move(window_, placedOffScreenFrom_->first, placedOffScreenFrom_->second);
    // From here the frame is read from and written to the real window again, and hideOffScreen may
    // park it anew.
    placedOffScreenFrom_.reset();
  }
  invisible_ = false;
  // From here to the opacity, each call takes back a setting made by presentInvisibly.
  gtk_window_set_skip_taskbar_hint(window_, FALSE);
  gtk_window_set_skip_pager_hint(window_, FALSE);
  gtk_window_set_accept_focus(window_, TRUE);
  gtk_window_set_focus_on_map(window_, TRUE);
  setInputEnabled(true);
  gtk_widget_set_opacity(GTK_WIDGET(window_), 1.0);
  gtk_widget_show(GTK_WIDGET(window_));
  gtk_window_present(window_);
  // Keys should reach the page straight away, not a button of the header bar.
  gtk_widget_grab_focus(viewController_->webView().widget());
  viewController_->setPresentedVisibly(true);
  viewController_->startTextRecognition();
}

void ImageEditorWindowController::presentInvisibly() {
  if (!window_) return;
  // While this is set, bringToFront does nothing and unfreezeInput leaves the window without
  // input.
  invisible_ = true;
  viewController_->setPresentedVisibly(false);
  if (OffscreenHost::neededFor(GTK_WIDGET(window_))) {
    if (mapped()) gtk_widget_hide(GTK_WIDGET(window_));
    offscreen_->adopt(window_);
    return;
  }
  gtk_window_set_skip_taskbar_hint(window_, TRUE);
  gtk_window_set_skip_pager_hint(window_, TRUE);
  gtk_window_set_accept_focus(window_, FALSE);
  gtk_window_set_focus_on_map(window_, FALSE);
  gtk_widget_set_opacity(GTK_WIDGET(window_), 0.0);
  setInputEnabled(false);
  // Before the show, so the window does not flash up at its real place on a screen without a
  // compositor. It relies on setInputEnabled having realized the window.
  hideOffScreen();
  gtk_widget_show(GTK_WIDGET(window_));
}

void ImageEditorWindowController::hideOffScreen() {
  GdkScreen* screen = gtk_widget_get_screen(GTK_WIDGET(window_));
  // With a compositor the zero opacity is enough. A window already parked is left alone, since a
  // second pass would record the off-screen position as the place to return to.
  if (!screen || gdk_screen_is_composited(screen) || placedOffScreenFrom_) return;
  // Without a compositor a transparent window is drawn opaque: keep it out of sight instead,
  // outside the window manager's care (which would pull it back onto the screen).
  int x = 0, y = 0, width = 0, height = 0;
  gtk_window_get_position(window_, &x, &y);
  gtk_window_get_size(window_, &width, &height);
  // Recorded before the move; present and the frame callbacks use it as the window's true place.
  placedOffScreenFrom_ = std::make_pair(x, y);
  if (gtk_widget_get_mapped(GTK_WIDGET(window_))) gtk_widget_hide(GTK_WIDGET(window_));
  gdk_window_set_override_redirect(gtk_widget_get_window(GTK_WIDGET(window_)), TRUE);
  // The far corner ends up left of and above the origin by the margin: a window 1000 wide starts
  // at -(1000 + margin), so its right edge is at -margin.
  gtk_window_move(window_, -(width + kOffScreenMargin), -(height + kOffScreenMargin));
}

bool ImageEditorWindowController::isActive() const { return window_ && gtk_window_is_active(window_); }

// Export and close ---------------------------------------------------------------------------------

void ImageEditorWindowController::freezeInput() {
  if (!window_) return;
  // The flag stops keys and clicks in the signal handlers, the empty input shape stops the
  // pointer, and clearing the focus leaves no widget to type into.
  frozen_ = true;
  setInputEnabled(false);
  gtk_window_set_focus(window_, nullptr);
}

void ImageEditorWindowController::unfreezeInput() {
  if (!window_) return;
  frozen_ = false;
  // An invisible window is no longer frozen but still takes no input; present turns that on.
  if (invisible_) return;
  setInputEnabled(true);
  gtk_widget_grab_focus(viewController_->webView().widget());
}

void ImageEditorWindowController::hideForClosing() {
  if (!window_) return;
  // Gone for the user at once; still mapped, so the page goes on rendering its last image.
  invisible_ = true;
  viewController_->setPresentedVisibly(false);
  gtk_window_set_focus(window_, nullptr);
  gtk_window_set_accept_focus(window_, FALSE);
  gtk_window_set_skip_taskbar_hint(window_, TRUE);
  if (OffscreenHost::neededFor(GTK_WIDGET(window_))) {
    // Read before the hide, which changes the answer. An unmapped window is left as it is: after
    // presentInvisibly its content is with the offscreen host already.
    const bool wasMapped = mapped();
    if (wasMapped) gtk_widget_hide(GTK_WIDGET(window_));
    if (wasMapped) offscreen_->adopt(window_);
    return;
  }
  gtk_widget_set_opacity(GTK_WIDGET(window_), 0.0);
  setInputEnabled(false);
  // A window that was not on screen is not mapped just to be closed. For a mapped one,
  // hideOffScreen may have hidden it, and the show brings it back at the parked place.
  if (gtk_widget_get_mapped(GTK_WIDGET(window_))) {
    hideOffScreen();
    gtk_widget_show(GTK_WIDGET(window_));
  }
}

bool ImageEditorWindowController::optionKeyHeld() const {
  // While a command runs, the modifiers of the event that started it count, even if Alt has been
  // released or pressed since.
  if (commandModifiers_) return (*commandModifiers_ & GDK_MOD1_MASK) != 0;
  // A command from the page (a double-click, the context menu): the keyboard as it is now.
  GdkDisplay* display = window_ ? gtk_widget_get_display(GTK_WIDGET(window_)) : gdk_display_get_default();
  if (!display) return false;
  return (gdk_keymap_get_modifier_state(gdk_keymap_get_for_display(display)) & GDK_MOD1_MASK) != 0;
}

void ImageEditorWindowController::bringToFront() {
  // Presenting would show and raise a window that is meant to stay out of sight.
  if (!window_ || invisible_) return;
  gtk_window_present(window_);
}

void ImageEditorWindowController::setTitle(const std::string& title) {
  if (!window_) return;
  gtk_window_set_title(window_, title.c_str());
  // The header bar has a title of its own, set in build, which would otherwise stay on display
  // while the window's title changes.
  if (headerBar_) gtk_header_bar_set_title(GTK_HEADER_BAR(headerBar_), title.c_str());
}

void ImageEditorWindowController::runCommand(unsigned modifiers, const std::function<void()>& command) {
  // Kept so that a command started from within another puts back the modifiers of the outer one;
  // outside any command the value is empty again.
  const auto outer = commandModifiers_;
  commandModifiers_ = modifiers;
  command();
  commandModifiers_ = outer;
}

// Closing ------------------------------------------------------------------------------------------

void ImageEditorWindowController::requestClose() {
  // The window's close button, Ctrl+W and the editor's own close request meet here; after the
  // close further requests do nothing.
  if (closed_) return;
  // When the editor says no, it closes the window itself once its image is settled.
  if (viewController_->shouldAllowUserClose()) closeEditor();
}

void ImageEditorWindowController::closeEditor() {
  if (closed_) return;
  // Set before anything is called, so a close requested from within the steps below returns at
  // once.
  closed_ = true;
  frozen_ = false;
  viewController_->windowClosed();
  // The inspector and its bindings go before the widgets they are bound to.
  viewController_->annotationTools().setView(nullptr);
  viewController_->setAnnotationDefaultsChangedHandler(nullptr);
  viewController_->setShareEnabledHandler(nullptr);
  share_.reset();
  annotationInspector_.reset();
  toolbar_.reset();
  inspector_.reset();
  if (window_) {
    // These handlers carry a plain pointer to this controller and must not fire while the window
    // is being destroyed.
    g_signal_handlers_disconnect_by_data(window_, this);
    // The canvas belongs to the view controller and outlives the window.
    GtkWidget* canvas = viewController_->widget();
    // Destroying the window destroys its children too, so the canvas is taken out first.
    if (GtkWidget* parent = gtk_widget_get_parent(canvas)) gtk_container_remove(GTK_CONTAINER(parent), canvas);
    offscreen_->giveBack();
    offscreen_.reset();
    gtk_widget_destroy(GTK_WIDGET(window_));
    // Gives back the reference taken in the constructor; window_ must not be used after this.
    g_object_unref(window_);
    window_ = nullptr;
    headerBar_ = copyButton_ = saveButton_ = zoomButton_ = menuButton_ = inspectorToggle_ = inspectorRevealer_ = nullptr;
  }
  // Moved into a local and called last: the handler may let go of this controller, and no member
  // is touched after it.
  auto closed = std::move(closedHandler_);
  closedHandler_ = nullptr;
  if (closed) closed();
}

// Keys ---------------------------------------------------------------------------------------------

void ImageEditorWindowController::showActiveTool(std::optional<AnnotationColorType> tool) {
  if (toolbar_) toolbar_->showActiveTool(tool);
}

void ImageEditorWindowController::showToolbarColor(const std::string& color) {
  if (toolbar_) toolbar_->showColor(color);
}

void ImageEditorWindowController::showAnnotationInspector(const AnnotationInspectorState& state) {
  if (!annotationInspector_ || !inspector_) return;
  annotationInspector_->show(state);
  // The picture controls are asked for only when the state names no annotation group.
  inspector_->inspector().showPictureControls(!state.group);
}

void ImageEditorWindowController::presentBetaMessage() {
  if (toolbar_) toolbar_->presentBetaMessage();
}

void ImageEditorWindowController::showTips() {
  if (toolbar_) toolbar_->showTips();
}

// Returns true when the key is used up. Plain F9, F10 and Escape come first; everything after them
// needs Ctrl.
bool ImageEditorWindowController::handleKey(unsigned keyval, unsigned modifiers) {
  // Drops the lock bits, so a shortcut works with Num Lock or Caps Lock on; lowering the key value
  // makes C and c the same.
  const unsigned mods = modifiers & gtk_accelerator_get_default_mod_mask();
  const unsigned key = gdk_keyval_to_lower(keyval);
  auto& view = *viewController_;
  if (key == GDK_KEY_F9 && mods == 0 && inspectorToggle_) {
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(inspectorToggle_),
                                 !gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(inspectorToggle_)));
    return true;
  }
  if (key == GDK_KEY_F10 && mods == 0 && menuButton_) {
    gtk_button_clicked(GTK_BUTTON(menuButton_));
    return true;
  }
  if (key == GDK_KEY_Escape && mods == 0) {
    view.cancelOperation();
    return true;
  }
  const bool ctrl = (mods & GDK_CONTROL_MASK) != 0;
  const bool shift = (mods & GDK_SHIFT_MASK) != 0;
  // Alt goes with the exports (it flips the compression); no other key takes it.
  const bool alt = (mods & GDK_MOD1_MASK) != 0;
  // Other modifiers, such as Super, rule a shortcut out: Ctrl+Super+C goes on to the page.
  if (!ctrl || (mods & ~(GDK_CONTROL_MASK | GDK_SHIFT_MASK | GDK_MOD1_MASK)) != 0) return false;
  if (alt && key != GDK_KEY_c && key != GDK_KEY_s) return false;
  switch (key) {
    case GDK_KEY_c:
      if (shift) return false;
      // Alt is passed along rather than handled here: with Ctrl+Alt+C the export finds it through
      // optionKeyHeld.
      runCommand(modifiers, [&] { view.copyImage(); });
      return true;
    case GDK_KEY_s:
      runCommand(modifiers, [&] {
        if (shift) view.saveAs();
        else view.save();
      });
      return true;
    case GDK_KEY_w:
      if (shift) return false;
      requestClose();
      return true;
    case GDK_KEY_0:
    case GDK_KEY_KP_0:
      // The zoom commands need no runCommand, since Alt with these keys was turned away above.
      view.resetZoom();
      return true;
    case GDK_KEY_1:
    case GDK_KEY_KP_1:
      view.zoomToFit(true);
      return true;
    case GDK_KEY_plus:
    // Where plus is typed with Shift, Ctrl and the bare key arrive as equal; both zoom in, as
    // minus and underscore both zoom out.
    case GDK_KEY_equal:
    case GDK_KEY_KP_Add:
      view.zoomIn();
      return true;
    case GDK_KEY_minus:
    case GDK_KEY_underscore:
    case GDK_KEY_KP_Subtract:
      view.zoomOut();
      return true;
    default:
      return false;
  }
}

}  // namespace pictova
