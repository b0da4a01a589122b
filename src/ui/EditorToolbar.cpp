/*
 * Builds the tool toggles, the colour button and the tips button, and passes what the user does
 * with them to the AnnotationTools it was given. A click goes to startTool, then the toggles are
 * set again from shownTool_, which only showActiveTool changes, so a click alone never decides
 * which toggle stays down. applying_ keeps that resetting from counting as another click. The
 * notice and the tips popover are built when asked for, and alive_ tells a late dialog response
 * that the toolbar is gone.
 */
#include "ui/EditorToolbar.h"

#include <gtk/gtk.h>

#include "foundation/AppVersion.h"
#include "foundation/Log.h"
#include "ui/GObjectPtr.h"
#include "ui/GuardedSignal.h"
#include "ui/IconResources.h"
#include "ui/inspector/BackgroundThumbnails.h"

namespace pictova {

namespace {

struct ToolButton {
  AnnotationColorType tool;
  const char* icon;
  const char* name;
  const char* tooltip;
};

// The order here is the order on screen. toggles_ is indexed by the enum value instead, so rows
// can be moved freely, but each type in kAllAnnotationColorTypes needs a row, because applyToggles
// uses its toggle without a null check.
constexpr std::array<ToolButton, 4> kToolButtons = {{
    {AnnotationColorType::Text, "pictova-text-symbolic", "Text tool", "Add text (1)"},
    {AnnotationColorType::Arrow, "pictova-arrow-symbolic", "Arrow tool", "Add an arrow (2)"},
    {AnnotationColorType::Redact, "pictova-redact-symbolic", "Redaction tool", "Hide part of the picture (3)"},
    {AnnotationColorType::Shape, "pictova-shape-symbolic", "Shape tool", "Add a shape (4)"},
}};

// Our own symbolic icons, found by name like the theme's (and recoloured with the text).
void addIconsOnce() {
  // The default icon theme is shared by the whole process, so a second toolbar must not append the
  // same path again.
  static bool added = false;
  if (added) return;
  added = true;
  gtk_icon_theme_append_search_path(gtk_icon_theme_get_default(), iconResourceDirectory().c_str());
}

// The buttons show only an icon or a colour, so assistive tools need a name set by hand.
void setAccessibleName(GtkWidget* widget, const char* name) {
  if (AtkObject* accessible = gtk_widget_get_accessible(widget)) atk_object_set_name(accessible, name);
}

}  // namespace

EditorToolbar::EditorToolbar(AnnotationTools& tools, GtkWindow* window) : tools_(tools), window_(window) {
  addIconsOnce();
  // The toolbar keeps its own reference, so the box stays valid even after the header that shows
  // it lets go. The toggles and the colour button belong to the box.
  toolsBox_ = GTK_WIDGET(g_object_ref_sink(gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0)));
  gtk_style_context_add_class(gtk_widget_get_style_context(toolsBox_), GTK_STYLE_CLASS_LINKED);
  for (const auto& button : kToolButtons) {
    GtkWidget* toggle = gtk_toggle_button_new();
    gtk_button_set_image(GTK_BUTTON(toggle), gtk_image_new_from_icon_name(button.icon, GTK_ICON_SIZE_BUTTON));
    gtk_widget_set_tooltip_text(toggle, button.tooltip);
    setAccessibleName(toggle, button.name);
    // A click leaves the keyboard focus where it was.
    gtk_widget_set_focus_on_click(toggle, FALSE);
    const auto tool = button.tool;
    onSignal(toggle, "toggled", alive_, [this, tool] {
      // GTK emits "toggled" for a click and for a change made by code alike; only the click may
      // start a tool.
      if (!applying_) toolClicked(tool);
    });
    gtk_box_pack_start(GTK_BOX(toolsBox_), toggle, FALSE, FALSE, 0);
    toggles_[static_cast<std::size_t>(tool)] = toggle;
  }
  colorButton_ = gtk_color_button_new();
  gtk_widget_set_name(colorButton_, "annotation-color-well");
  gtk_color_chooser_set_use_alpha(GTK_COLOR_CHOOSER(colorButton_), FALSE);
  gtk_widget_set_tooltip_text(colorButton_, "Colour of the selected annotation, or of the current tool");
  setAccessibleName(colorButton_, "Annotation colour");
  gtk_widget_set_focus_on_click(colorButton_, FALSE);
  // GTK emits "color-set" only when the user picks a colour, so showColor needs no guard like
  // applying_.
  onSignal(colorButton_, "color-set", alive_,
           [this] { tools_.colorChosen(colorString(GTK_COLOR_CHOOSER(colorButton_))); });
  gtk_box_pack_start(GTK_BOX(toolsBox_), colorButton_, FALSE, FALSE, 0);

  tipsButton_ = GTK_WIDGET(g_object_ref_sink(gtk_button_new_from_icon_name("help-about-symbolic", GTK_ICON_SIZE_BUTTON)));
  gtk_widget_set_tooltip_text(tipsButton_, "Tips");
  setAccessibleName(tipsButton_, "Tips");
  gtk_widget_set_focus_on_click(tipsButton_, FALSE);
  onSignal(tipsButton_, "clicked", alive_, [this] { showTips(); });
}

// alive_ turns false before any widget is destroyed, so a callback that still runs finds the
// toolbar gone. The popover is attached to the tips button and goes before it. Each of the two
// widgets held by reference is destroyed first, which takes it out of its container, and then
// released.
EditorToolbar::~EditorToolbar() {
  *alive_ = false;
  if (betaDialog_) gtk_widget_destroy(betaDialog_);
  if (tipsPopover_) gtk_widget_destroy(tipsPopover_);
  gtk_widget_destroy(tipsButton_);
  g_object_unref(tipsButton_);
  gtk_widget_destroy(toolsBox_);
  g_object_unref(toolsBox_);
}

void EditorToolbar::toolClicked(AnnotationColorType tool) {
  tools_.startTool(tool);
  // The toggles show the tool the tools say is on: a tool that did not start (the notice came
  // first) leaves them as they were.
  applyToggles();
}

void EditorToolbar::showActiveTool(std::optional<AnnotationColorType> tool) {
  shownTool_ = tool;
  applyToggles();
}

void EditorToolbar::applyToggles() {
  // Setting a toggle emits "toggled" at once, inside the loop; without the flag each change would
  // call toolClicked and come back here.
  applying_ = true;
  for (auto type : kAllAnnotationColorTypes) {
    // An empty shownTool_ equals no type, so all toggles come up. With Arrow shown, a click on
    // Text has put both down, and this lifts Text again unless the tools have reported it as
    // active.
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(toggles_[static_cast<std::size_t>(type)]), shownTool_ == type);
  }
  applying_ = false;
}

// The namespace is spelled out because this method hides the free function of the same name.
void EditorToolbar::showColor(const std::string& color) { pictova::showColor(colorButton_, color); }

void EditorToolbar::presentBetaMessage() {
  // One notice at a time: a second request raises the open dialog.
  if (betaDialog_) {
    gtk_window_present(GTK_WINDOW(betaDialog_));
    return;
  }
  betaDialog_ = gtk_message_dialog_new(window_, GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                                       GTK_MESSAGE_INFO, GTK_BUTTONS_NONE, "Draw on your screenshots");
  gtk_message_dialog_format_secondary_text(
      GTK_MESSAGE_DIALOG(betaDialog_),
      "Add text, arrows, shapes and redactions on top of the picture. They stay editable until the "
      "editor closes, and are part of what you copy, save or drag.\n\nThe annotation tools are new: "
      "tell us what works and what does not with the feedback link in the tips.");
  gtk_dialog_add_buttons(GTK_DIALOG(betaDialog_), "_Not Now", GTK_RESPONSE_CANCEL, "_Start Annotating",
                         GTK_RESPONSE_ACCEPT, nullptr);
  gtk_dialog_set_default_response(GTK_DIALOG(betaDialog_), GTK_RESPONSE_ACCEPT);
  // The dialog can outlive the toolbar, so the handler gets a weak reference to alive_ beside the
  // plain pointer. GLib deletes this struct along with the signal connection.
  struct Response {
    std::weak_ptr<bool> alive;
    EditorToolbar* toolbar;
  };
  g_signal_connect_data(betaDialog_, "response", G_CALLBACK(+[](GtkDialog* dialog, int response, gpointer data) {
                          auto* r = static_cast<Response*>(data);
                          auto alive = r->alive.lock();
                          EditorToolbar* toolbar = alive && *alive ? r->toolbar : nullptr;
                          // The pointer is cleared before the dialog goes, so a later request
                          // builds a new one. betaConfirmed comes last, when the modal dialog no
                          // longer blocks the window. Any response other than accept, such as
                          // closing the dialog, just dismisses it.
                          if (toolbar) toolbar->betaDialog_ = nullptr;
                          gtk_widget_destroy(GTK_WIDGET(dialog));
                          if (toolbar && response == GTK_RESPONSE_ACCEPT) toolbar->tools_.betaConfirmed();
                        }),
                        new Response{alive_, this}, [](gpointer data, GClosure*) { delete static_cast<Response*>(data); },
                        GConnectFlags(0));
  gtk_widget_show_all(betaDialog_);
}

void EditorToolbar::showTips() {
  // Built on the first call and kept for later ones; the destructor destroys it.
  if (!tipsPopover_) {
    tipsPopover_ = gtk_popover_new(tipsButton_);
    gtk_popover_set_position(GTK_POPOVER(tipsPopover_), GTK_POS_BOTTOM);
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 10);
    gtk_container_set_border_width(GTK_CONTAINER(box), 12);
    GtkWidget* text = gtk_label_new(AnnotationTools::tipsText().c_str());
    gtk_label_set_xalign(GTK_LABEL(text), 0);
    gtk_label_set_line_wrap(GTK_LABEL(text), TRUE);
    gtk_label_set_max_width_chars(GTK_LABEL(text), 40);
    gtk_widget_set_size_request(text, 300, -1);
    GtkWidget* feedback = gtk_link_button_new_with_label(feedbackURL().c_str(), "Send feedback");
    gtk_widget_set_halign(feedback, GTK_ALIGN_START);
    // Returning TRUE stops the link button from opening the address itself, which would open the
    // mail twice.
    g_signal_connect(feedback, "activate-link", G_CALLBACK(+[](GtkLinkButton*, gpointer) -> gboolean {
                       sendFeedback();
                       return TRUE;
                     }),
                     nullptr);
    gtk_box_pack_start(GTK_BOX(box), text, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(box), feedback, FALSE, FALSE, 0);
    gtk_container_add(GTK_CONTAINER(tipsPopover_), box);
    gtk_widget_show_all(box);
  }
  gtk_popover_popup(GTK_POPOVER(tipsPopover_));
}

std::string EditorToolbar::feedbackURL() {
  const std::string subject = "Feedback for Pictova version " + shortVersion();
  // Escaping turns the spaces into %20 and keeps characters such as & in the version from ending
  // the subject.
  GCharPtr encoded(g_uri_escape_string(subject.c_str(), nullptr, FALSE));
  return std::string("mailto:") + kFeedbackAddress + "?subject=" + (encoded ? encoded.get() : "unknown");
}

void EditorToolbar::sendFeedback() {
  GError* rawError = nullptr;
  if (g_app_info_launch_default_for_uri(feedbackURL().c_str(), nullptr, &rawError)) {
    PLOG_INFO("Email client opened");
  } else {
    // The error is owned from here, so it is freed after the message is logged.
    GErrorPtr error(rawError);
    PLOG_INFO("Email client cannot be opened: {}", error ? error->message : "no handler");
  }
}

}  // namespace pictova
