/*
 * Keeps the watermark texts in memory and mirrors the non-empty ones to the settings store. A new
 * row starts empty through add, and endEditing then either fills and saves it or drops it. At most
 * one row is empty at a time, and it is the last one.
 */
#include "style/WatermarkTemplateList.h"

#include <algorithm>

#include "foundation/SettingsStore.h"

namespace pictova {

namespace {
constexpr const char* kTemplatesKey = "settings.watermark-templates";
}  // namespace

WatermarkTemplateList::WatermarkTemplateList(SettingsStore& store) : store_(store) {
  templates_ = store_.readStringArray(kTemplatesKey, {});
  std::erase_if(templates_, [](const std::string& text) { return text.empty(); });
}

std::optional<std::size_t> WatermarkTemplateList::add() {
  // Checking the last row is enough: loading drops empty texts, and endEditing never empties a
  // saved row.
  if (!templates_.empty() && templates_.back().empty()) return std::nullopt;
  templates_.emplace_back();
  return templates_.size() - 1;
}

bool WatermarkTemplateList::remove(std::optional<std::size_t> row) {
  if (!isValidRow(row)) return false;
  templates_.erase(templates_.begin() + static_cast<std::ptrdiff_t>(*row));
  save();
  return true;
}

WatermarkTemplateList::EditEnd WatermarkTemplateList::endEditing(std::size_t row, const std::string& text) {
  if (row >= templates_.size()) return EditEnd::ignored;
  if (!text.empty()) {
    templates_[row] = text;
    save();
    return EditEnd::saved;
  }
  if (!templates_[row].empty()) return EditEnd::restored;
  // No save is needed, since save leaves empty rows out and the store never held this one.
  templates_.erase(templates_.begin() + static_cast<std::ptrdiff_t>(row));
  return EditEnd::dropped;
}

bool WatermarkTemplateList::choose(std::optional<std::size_t> row) {
  // The row still being added is refused, as choosing it would blank the watermark text.
  if (!isValidRow(row) || templates_[*row].empty()) return false;
  store_.set("settings.watermark-text", templates_[*row]);
  return true;
}

void WatermarkTemplateList::save() {
  // A row still being added is not saved until it has a text.
  std::vector<std::string> saved;
  std::copy_if(templates_.begin(), templates_.end(), std::back_inserter(saved),
               [](const std::string& text) { return !text.empty(); });
  store_.set(kTemplatesKey, saved);
}

}  // namespace pictova
