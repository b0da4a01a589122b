#pragma once

#include <functional>
#include <optional>
#include <string>

#include "foundation/KeyboardShortcut.h"
#include "ui/GObjectPtr.h"

typedef struct _GtkWidget GtkWidget;
typedef struct _GdkEventKey GdkEventKey;

namespace pictova {

class HotkeyRecorderDelegate;

// A button that shows a shortcut and records a new one: a click starts recording ("Type
// shortcut…") and takes every key of its window; the next key that is not a modifier ends it.
// Escape alone cancels, BackSpace or Delete alone clears; any other key makes a shortcut that the
// validator judges, and the delegate hears the outcome. Leaving the window cancels too.
class HotkeyRecorder {
 public:
  // The reason a recorded shortcut is refused, or nothing when it is good.
  using Validator = std::function<std::optional<std::string>(const KeyboardShortcut&)>;

  HotkeyRecorder(std::string shortcutID, Validator validator);
  ~HotkeyRecorder();
  HotkeyRecorder(const HotkeyRecorder&) = delete;
  HotkeyRecorder& operator=(const HotkeyRecorder&) = delete;

  GtkWidget* widget() const { return button_.get(); }
  const std::string& shortcutID() const { return shortcutID_; }
  // Not owned; it must outlive the recorder or be set back to nullptr.
  void setDelegate(HotkeyRecorderDelegate* delegate) { delegate_ = delegate; }

  const std::optional<KeyboardShortcut>& shortcut() const { return shortcut_; }
  void setShortcut(std::optional<KeyboardShortcut> shortcut);

  bool recording() const { return window_ != nullptr; }
  void startRecording();
  void cancelRecording();
  // Ends a recording with this shortcut, as if its keys had been typed: the validator judges it
  // and the delegate hears the outcome. For input that does not come as a key press.
  void recordShortcut(const KeyboardShortcut& shortcut);
  // Called with true when a recording starts and false when it ends, however it ends.
  void setRecordingListener(std::function<void(bool recording)> listener) { recordingListener_ = std::move(listener); }

 private:
  static void onClicked(GtkWidget* button, void* self);
  static int onKeyPress(GtkWidget* window, GdkEventKey* event, void* self);
  static int onFocusOut(GtkWidget* window, void* event, void* self);
  void keyPressed(const GdkEventKey& event);
  void stopRecording();
  void refreshLabel();

  std::string shortcutID_;
  Validator validator_;
  HotkeyRecorderDelegate* delegate_ = nullptr;
  std::function<void(bool)> recordingListener_;
  std::optional<KeyboardShortcut> shortcut_;
  GObjectPtr<GtkWidget> button_;
  GObjectPtr<GtkWidget> window_;  // the window whose keys we take while recording
};

}  // namespace pictova
