/*
 * Keeps the list in order by inserting at the front and cutting at the end.
 */
#include "app/RecentDetectedText.h"

namespace pictova {

void RecentDetectedText::addDetectedText(const std::string& text) {
  if (text.empty()) return;
  // Duplicates are not merged: the same text added twice takes two places.
  entries_.insert(entries_.begin(), text);
  if (entries_.size() > kCapacity) entries_.resize(kCapacity);
  if (changed_) changed_();
}

std::optional<std::string> RecentDetectedText::entry(std::size_t index) const {
  if (index >= entries_.size()) return std::nullopt;
  return entries_[index];
}

}  // namespace pictova
