#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace pictova {

class SettingsStore;

// The saved watermark texts as the template window edits them: read once from
// "settings.watermark-templates" (empty texts dropped), written back whole after each edit or
// removal. A row added with add() lives only here until its text is committed. Main thread.
class WatermarkTemplateList {
 public:
  explicit WatermarkTemplateList(SettingsStore& store);

  const std::vector<std::string>& templates() const { return templates_; }
  bool isValidRow(std::optional<std::size_t> row) const { return row && *row < templates_.size(); }

  // Appends an empty row to be edited; none when the last row is such a row already.
  std::optional<std::size_t> add();
  // Removes the row and saves the list; false for no valid row.
  bool remove(std::optional<std::size_t> row);

  // What ending an edit of a row did.
  enum class EditEnd {
    saved,     // the text replaced the template; the list was saved
    restored,  // an empty text on a saved template: the old text goes back into the field
    dropped,   // an empty text on a row just added: the row is gone (nothing saved)
    ignored,   // no such row
  };
  EditEnd endEditing(std::size_t row, const std::string& text);

  // The chosen template becomes the watermark text; false for no valid row.
  bool choose(std::optional<std::size_t> row);

 private:
  void save();

  SettingsStore& store_;
  std::vector<std::string> templates_;
};

}  // namespace pictova
