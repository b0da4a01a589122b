#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace pictova {

// One line of the status menu: a command (the program action it activates, with its parameter)
// or a separator.
struct StatusMenuEntry {
  std::string label;   // empty for a separator
  std::string action;  // the program action; empty for a separator
  std::optional<int> target;  // the action's integer parameter
  std::optional<bool> flag;   // the action's boolean parameter
  bool enabled = true;

  bool isSeparator() const { return action.empty(); }
};

// What the status menu shows: its commands in order, the capture command's title with the
// current shortcut, and the detected-text history (five lines, "(Empty)" where there is no entry
// yet). Free of any toolkit; the menu widget is built from it. Main thread only.
class StatusMenuModel {
 public:
  static constexpr std::size_t kDetectedTextLines = 5;
  static constexpr std::size_t kDetectedTextTitleLength = 50;  // characters

  StatusMenuModel();

  void setCaptureShortcutText(const std::string& shortcutText);
  // entries: newest first; only the first kDetectedTextLines are shown.
  void setDetectedTexts(const std::vector<std::string>& entries);

  const std::vector<StatusMenuEntry>& entries() const { return entries_; }
  // The index of the capture command, and of the first detected-text line, in entries().
  std::size_t captureIndex() const { return captureIndex_; }
  std::size_t firstDetectedTextIndex() const { return firstDetectedText_; }

  // "Take Screenshot (" + shortcut + ")".
  static std::string captureTitle(const std::string& shortcutText);
  // The first 50 characters of text, followed by "…" when it is longer.
  static std::string detectedTextTitle(const std::string& text);
  // The number of characters (Unicode code points) of UTF-8 text.
  static std::size_t characterCount(const std::string& text);

 private:
  std::vector<StatusMenuEntry> entries_;
  std::size_t captureIndex_ = 0;
  std::size_t firstDetectedText_ = 0;
};

}  // namespace pictova
