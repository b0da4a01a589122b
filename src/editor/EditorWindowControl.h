#pragma once

#include <string>

namespace pictova {

// The editor window as the export and close logic sees it. The view controller implements it
// over the GtkWindow. Main thread only.
class EditorWindowControl {
 public:
  virtual ~EditorWindowControl() = default;

  // Whether a window exists at all (an editor being prepared may not have one yet).
  virtual bool hasWindow() const = 0;
  // While an export runs the window takes no pointer or keyboard input and no widget has the
  // keyboard focus.
  virtual void freezeInput() = 0;
  // Input works again and the page's view has the keyboard focus.
  virtual void unfreezeInput() = 0;
  // The user sees the editor vanish at once (opacity 0, no input, no focus) while the page goes
  // on rendering, so that a closing editor can still produce its last image.
  virtual void hideForClosing() = 0;
  // Closes the window for good. The close does not come back to ask the close finalization.
  virtual void closeWindow() = 0;
  // Mapped but never shown to the user (prewarm, the copy workflow): alerts then stand alone
  // instead of being attached to it.
  virtual bool isInvisible() const = 0;
  // Whether Alt (the Option key) was held when the current command was given.
  virtual bool optionKeyHeld() const = 0;
  // After a drag that was refused: the window comes back to the front with the focus.
  virtual void bringToFront() = 0;
  virtual void setTitle(const std::string& title) = 0;
};

}  // namespace pictova
