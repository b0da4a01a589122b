#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "PrivateDisplay.h"

typedef struct _GtkWidget GtkWidget;
typedef struct _GSubprocess GSubprocess;

namespace pictova::testing {

struct ChildResult {
  bool finished = false;  // false: killed at the deadline
  int exitStatus = -1;
  std::vector<std::uint8_t> output;
  std::string outputText() const { return std::string(output.begin(), output.end()); }
};

// Runs a program to its end while this process's main loop turns, so that the program can talk
// to our windows and selections (xclip reading what we put on the clipboard, say).
ChildResult runChild(const std::vector<std::string>& argv, const std::vector<std::uint8_t>& input = {});

// A program left running in the background (xclip holding the clipboard); killed when destroyed.
class BackgroundChild {
 public:
  BackgroundChild(const std::vector<std::string>& argv, const std::vector<std::uint8_t>& input);
  ~BackgroundChild();
  BackgroundChild(const BackgroundChild&) = delete;
  BackgroundChild& operator=(const BackgroundChild&) = delete;
  bool started() const { return process_ != nullptr; }
  // Freezes and thaws the program (SIGSTOP, SIGCONT), to hold a request to it in flight.
  void pause();
  void resume();

 private:
  GSubprocess* process_ = nullptr;
};

// A full-screen window of one plain colour that holds the keyboard focus, as the window the
// user worked in before a bezel or an alert came up.
class FocusWindow {
 public:
  explicit FocusWindow(std::uint32_t rgb = 0xffd800);
  ~FocusWindow();
  FocusWindow(const FocusWindow&) = delete;
  FocusWindow& operator=(const FocusWindow&) = delete;

  // False when it never got the focus before the deadline.
  bool waitUntilFocused();
  GtkWidget* widget() const { return window_; }
  unsigned long xid() const;
  std::uint32_t rgb() const { return rgb_; }

 private:
  GtkWidget* window_;
  std::uint32_t rgb_;
};

// The X window that has the keyboard focus, as xdotool sees it.
std::optional<unsigned long> focusedWindow();
// The X id of a realised GTK window.
unsigned long xidOf(GtkWidget* window);
// True while some program owns the CLIPBOARD selection.
bool clipboardOwned();
// Where a GTK window's top-left corner is on the screen.
std::pair<int, int> screenOrigin(GtkWidget* window);

}  // namespace pictova::testing
