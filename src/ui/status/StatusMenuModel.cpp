/*
 * Builds the menu's entries once, in display order, and afterwards changes only labels and enabled
 * states. The constructor notes where the capture command and the first detected-text line stand,
 * and the setters reach their entries through those positions. The number and order of entries
 * stay fixed after construction, so widgets built one per entry can be matched to them by index.
 */
#include "ui/status/StatusMenuModel.h"

namespace pictova {
namespace {

constexpr const char* kEmptyTitle = "(Empty)";

// In UTF-8 every byte of a character after its first has the form 10xxxxxx, so counting the other
// bytes counts characters.
bool isContinuationByte(unsigned char byte) { return (byte & 0xC0) == 0x80; }

StatusMenuEntry command(const char* label, const char* action) { return StatusMenuEntry{label, action, {}, {}, true}; }
StatusMenuEntry separator() { return StatusMenuEntry{}; }

}  // namespace

StatusMenuModel::StatusMenuModel() {
  // The size before a push is the index the next entry gets: 0 here, and 7 for firstDetectedText_
  // below.
  captureIndex_ = entries_.size();
  entries_.push_back(command("Take Screenshot", "edit"));
  entries_.push_back(command("Capture Window", "edit-window"));
  entries_.push_back(separator());
  entries_.push_back(command("Open File…", "open-file"));
  entries_.push_back(command("Open from Clipboard", "open-clipboard"));
  entries_.push_back(command("Reopen Last Closed", "reopen"));
  entries_.push_back(separator());
  firstDetectedText_ = entries_.size();
  for (std::size_t i = 0; i < kDetectedTextLines; ++i) {
    StatusMenuEntry line = command(kEmptyTitle, "copy-detected-text");
    // The action is given the line's index rather than its text, so the receiver has to look the
    // text up in the same newest-first order.
    line.target = static_cast<int>(i);
    line.enabled = false;
    entries_.push_back(line);
  }
  entries_.push_back(command("Smart Wrap Text", "smart-wrap"));
  entries_.push_back(separator());
  entries_.push_back(command("Zoom In", "zoom-in"));
  entries_.push_back(command("Zoom Out", "zoom-out"));
  entries_.push_back(command("Zoom to Fit", "zoom-to-fit"));
  entries_.push_back(command("Actual Size", "actual-size"));
  entries_.push_back(separator());
  entries_.push_back(command("Screenshot Archives", "archives"));
  entries_.push_back(command("Preferences…", "preferences"));
  entries_.push_back(command("Hide Windows", "hide-windows"));
  entries_.push_back(separator());
  StatusMenuEntry reset = command("Factory Reset", "factory-reset");
  reset.flag = true;  // and start again
  entries_.push_back(reset);
  entries_.push_back(command("Acknowledgements", "acknowledgements"));
  entries_.push_back(command("Quit", "quit"));
  setCaptureShortcutText("");
}

void StatusMenuModel::setCaptureShortcutText(const std::string& shortcutText) {
  entries_[captureIndex_].label = captureTitle(shortcutText);
}

void StatusMenuModel::setDetectedTexts(const std::vector<std::string>& texts) {
  for (std::size_t i = 0; i < kDetectedTextLines; ++i) {
    StatusMenuEntry& line = entries_[firstDetectedText_ + i];
    line.enabled = i < texts.size();
    line.label = line.enabled ? detectedTextTitle(texts[i]) : kEmptyTitle;
  }
}

std::string StatusMenuModel::captureTitle(const std::string& shortcutText) {
  return "Take Screenshot (" + shortcutText + ")";
}

std::string StatusMenuModel::detectedTextTitle(const std::string& text) {
  std::size_t characters = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (isContinuationByte(static_cast<unsigned char>(text[i]))) continue;
    // Reached at the first byte of the 51st character, so the cut never splits a character, and a
    // text of exactly 50 is returned whole.
    if (characters == kDetectedTextTitleLength) return text.substr(0, i) + "…";
    ++characters;
  }
  return text;
}

std::size_t StatusMenuModel::characterCount(const std::string& text) {
  std::size_t count = 0;
  for (char c : text)
    if (!isContinuationByte(static_cast<unsigned char>(c))) ++count;
  return count;
}

}  // namespace pictova
