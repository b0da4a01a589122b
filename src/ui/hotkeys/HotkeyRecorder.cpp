/*
 * Lets the user record a shortcut by clicking a button and pressing keys. A click starts
 * recording, which listens for key presses on the button's toplevel window. Escape, another click
 * or lost focus cancels it, BackSpace or Delete clears the shortcut, and a usable key goes through
 * the validator to the delegate. window_ is held only while recording. stopRecording leaves the
 * label alone, so the methods that end a recording refresh it afterwards.
 */
#include "ui/hotkeys/HotkeyRecorder.h"

#include <gtk/gtk.h>

#include "ui/hotkeys/HotkeyRecorderDelegate.h"

namespace pictova {
namespace {

constexpr const char* kRecordingText = "Type shortcut…";
constexpr const char* kEmptyText = "Record Shortcut";

// Keeps only the four modifiers listed here, so Caps Lock and mouse button bits are dropped. Super
// counts whether it arrives as Super or as Mod4.
std::int64_t shortcutModifiers(unsigned state) {
  std::int64_t flags = 0;
  if (state & GDK_SHIFT_MASK) flags |= KeyboardShortcut::kShift;
  if (state & GDK_CONTROL_MASK) flags |= KeyboardShortcut::kControl;
  if (state & GDK_MOD1_MASK) flags |= KeyboardShortcut::kAlt;
  if (state & (GDK_SUPER_MASK | GDK_MOD4_MASK)) flags |= KeyboardShortcut::kSuper;
  return flags;
}

// The key's symbol without Shift or any other level, so that Shift+4 is the 4 key.
guint baseKeysym(const GdkEventKey& event) {
  // Translated with no modifiers but with the event's own group, so the active layout still
  // decides. When the keymap has no answer, the event's own symbol is used in lower case.
  guint keyval = 0;
  GdkKeymap* keymap = gdk_keymap_get_for_display(gdk_window_get_display(event.window));
  if (gdk_keymap_translate_keyboard_state(keymap, event.hardware_keycode, static_cast<GdkModifierType>(0), event.group,
                                          &keyval, nullptr, nullptr, nullptr))
    return gdk_keyval_to_lower(keyval);
  return gdk_keyval_to_lower(event.keyval);
}

}  // namespace

HotkeyRecorder::HotkeyRecorder(std::string shortcutID, Validator validator)
    : shortcutID_(std::move(shortcutID)), validator_(std::move(validator)) {
  button_.reset(GTK_WIDGET(g_object_ref_sink(gtk_button_new())));
  gtk_widget_set_name(button_.get(), ("hotkey-recorder-" + shortcutID_).c_str());
  g_signal_connect(button_.get(), "clicked", G_CALLBACK(onClicked), this);
  refreshLabel();
}

HotkeyRecorder::~HotkeyRecorder() {
  // Cleared first, so that stopRecording does not call the listener during destruction.
  recordingListener_ = nullptr;
  stopRecording();
  g_signal_handlers_disconnect_by_data(button_.get(), this);
}

void HotkeyRecorder::setShortcut(std::optional<KeyboardShortcut> shortcut) {
  shortcut_ = std::move(shortcut);
  refreshLabel();
}

void HotkeyRecorder::startRecording() {
  if (recording()) return;
  GtkWidget* toplevel = gtk_widget_get_toplevel(button_.get());
  // A button not yet placed in a window has nowhere to listen for keys, so recording does not
  // start.
  if (!GTK_IS_WINDOW(toplevel)) return;
  window_.reset(GTK_WIDGET(g_object_ref(toplevel)));
  // Before the window's own handling, so that no accelerator, mnemonic or focus key acts.
  g_signal_connect(window_.get(), "key-press-event", G_CALLBACK(onKeyPress), this);
  g_signal_connect(window_.get(), "focus-out-event", G_CALLBACK(onFocusOut), this);
  gtk_widget_grab_focus(button_.get());
  refreshLabel();
  if (recordingListener_) recordingListener_(true);
}

void HotkeyRecorder::cancelRecording() {
  stopRecording();
  refreshLabel();
}

void HotkeyRecorder::stopRecording() {
  // Without a recording this does nothing, so the listener hears false only after a start.
  if (!window_) return;
  g_signal_handlers_disconnect_by_data(window_.get(), this);
  window_.reset();
  if (recordingListener_) recordingListener_(false);
}

void HotkeyRecorder::onClicked(GtkWidget*, void* self) {
  auto* recorder = static_cast<HotkeyRecorder*>(self);
  if (recorder->recording()) {
    recorder->cancelRecording();
  } else {
    recorder->startRecording();
  }
}

int HotkeyRecorder::onKeyPress(GtkWidget*, GdkEventKey* event, void* self) {
  static_cast<HotkeyRecorder*>(self)->keyPressed(*event);
  // Each key press is swallowed while recording, also modifiers and keys no shortcut can use.
  return TRUE;
}

int HotkeyRecorder::onFocusOut(GtkWidget*, void*, void* self) {
  static_cast<HotkeyRecorder*>(self)->cancelRecording();
  return FALSE;
}

void HotkeyRecorder::keyPressed(const GdkEventKey& event) {
  if (event.is_modifier) return;
  const std::int64_t modifiers = shortcutModifiers(event.state);
  const guint keysym = baseKeysym(event);
  // Only a bare Escape cancels; Shift+Escape has kShift set and goes on as a candidate shortcut.
  if (modifiers == 0 && keysym == GDK_KEY_Escape) {
    cancelRecording();
    return;
  }
  if (modifiers == 0 && (keysym == GDK_KEY_BackSpace || keysym == GDK_KEY_Delete)) {
    // Stopped first, so that setShortcut's refresh shows the empty text and not the recording one.
    stopRecording();
    setShortcut(std::nullopt);
    if (delegate_) delegate_->shortcutCleared(shortcutID_);
    return;
  }
  auto recorded = KeyboardShortcut::fromKeysym(keysym, modifiers);
  if (!recorded) return;  // a key no shortcut can use: keep listening
  recordShortcut(*recorded);
}

void HotkeyRecorder::recordShortcut(const KeyboardShortcut& shortcut) {
  // Judged before the recording ends, while whoever listens still keeps the program's own
  // shortcuts out of the way.
  const auto problem = validator_ ? validator_(shortcut) : std::nullopt;
  stopRecording();
  // The button shows the typed shortcut even when there is a problem; the delegate call below
  // tells which it was.
  setShortcut(shortcut);
  if (!delegate_) return;
  if (problem) {
    delegate_->shortcutRejected(shortcutID_, *problem);
  } else {
    delegate_->shortcutAccepted(shortcutID_, shortcut);
  }
}

void HotkeyRecorder::refreshLabel() {
  const std::string text = recording() ? kRecordingText : shortcut_ ? shortcut_->displayText() : kEmptyText;
  gtk_button_set_label(GTK_BUTTON(button_.get()), text.c_str());
}

}  // namespace pictova
