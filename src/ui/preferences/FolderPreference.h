#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace pictova {

class SettingsStore;

// A folder setting of the preferences window ("settings.screenshot-path" for the archives,
// "settings.save-path" for Save): what its label shows, where the chooser starts, what a choice
// stores, and the folder its Open button shows.
class FolderPreference {
 public:
  static constexpr const char* kChooserTitle = "Choose a directory";

  FolderPreference(SettingsStore& store, std::string key);

  const std::string& key() const { return key_; }
  // The stored path, "" when the key is missing.
  std::string label() const;
  // The stored folder or, when it does not exist (yet), the nearest folder above it that does;
  // nothing when no folder is stored.
  std::optional<std::filesystem::path> chooserStartingFolder() const;
  // Stores the chosen folder. Only an absolute path is a folder choice: anything else is refused
  // (false) and leaves the setting as it was.
  bool choose(const std::filesystem::path& chosen);
  // The stored folder, created with the folders above it when missing; nothing (with a message in
  // error) when no folder is stored or it cannot be made.
  std::optional<std::filesystem::path> folderToOpen(std::string* error = nullptr) const;

 private:
  SettingsStore& store_;
  std::string key_;
};

}  // namespace pictova
