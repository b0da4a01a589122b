#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "editor/DetectedTextHistory.h"

namespace pictova {

// The newest texts recognised in the user's screenshots, newest first, at most kCapacity; kept in
// memory for this run only. The status menu shows them. Main thread only.
class RecentDetectedText final : public DetectedTextHistory {
 public:
  static constexpr std::size_t kCapacity = 5;

  // Runs after every change.
  void setChangedHandler(std::function<void()> changed) { changed_ = std::move(changed); }

  // Puts text in front; the oldest beyond kCapacity goes. Empty text is not kept.
  void addDetectedText(const std::string& text);
  void recordDetectedText(const std::string& text) override { addDetectedText(text); }

  const std::vector<std::string>& entries() const { return entries_; }
  // The entry at index (0 is the newest), if there is one.
  std::optional<std::string> entry(std::size_t index) const;

 private:
  std::vector<std::string> entries_;
  std::function<void()> changed_;
};

}  // namespace pictova
