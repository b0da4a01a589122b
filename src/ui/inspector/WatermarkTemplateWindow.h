#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "style/WatermarkTemplateList.h"

typedef struct _GtkWidget GtkWidget;
typedef struct _GtkWindow GtkWindow;

namespace pictova {

class SettingsStore;

// The window of saved watermark texts: a list to pick from (Select, or a double-click), with
// buttons to add, edit and remove texts. Choosing one makes it the watermark text of every open
// editor. Escape closes it. Main thread only.
class WatermarkTemplateWindow {
 public:
  explicit WatermarkTemplateWindow(SettingsStore& store);
  ~WatermarkTemplateWindow();
  WatermarkTemplateWindow(const WatermarkTemplateWindow&) = delete;
  WatermarkTemplateWindow& operator=(const WatermarkTemplateWindow&) = delete;

  void show(GtkWindow* parent);

  // Runs each time a template was chosen (it is then in "settings.watermark-text"), for as long
  // as the returned token is kept.
  static std::shared_ptr<void> observeChoice(std::function<void()> observer);

  // The user's steps, for the buttons and for tests.
  void selectRow(std::optional<std::size_t> row);
  void choose();
  void add();
  void remove();
  void edit(std::size_t row);
  void endEditing(std::size_t row, const std::string& text);

  GtkWidget* window() const { return window_; }
  GtkWidget* selectButton() const { return selectButton_; }
  // The text field of a row (none past the end).
  GtkWidget* rowField(std::size_t row) const;
  const WatermarkTemplateList& list() const { return list_; }

 private:
  void reload();
  void updateSelectButton();
  std::optional<std::size_t> selectedRow() const;

  WatermarkTemplateList list_;
  GtkWidget* window_ = nullptr;
  GtkWidget* listBox_ = nullptr;
  GtkWidget* selectButton_ = nullptr;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace pictova
