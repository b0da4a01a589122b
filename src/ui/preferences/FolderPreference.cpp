/*
 * Works directly on the stored path: nothing is cached, so each call sees the setting as it is at
 * that moment. An empty or relative path counts as no folder throughout, and only folderToOpen
 * touches the disk to create anything.
 */
#include "ui/preferences/FolderPreference.h"

#include <system_error>

#include "foundation/Log.h"
#include "foundation/SettingsStore.h"

namespace pictova {

FolderPreference::FolderPreference(SettingsStore& store, std::string key) : store_(store), key_(std::move(key)) {}

std::string FolderPreference::label() const { return store_.readString(key_, ""); }

std::optional<std::filesystem::path> FolderPreference::chooserStartingFolder() const {
  std::filesystem::path folder = label();
  if (folder.empty() || !folder.is_absolute()) return std::nullopt;
  std::error_code ec;
  // With /data/a/b stored and only /data present, this climbs through /data/a and stops at /data.
  // A folder that cannot be examined counts as missing, as the error code form does not throw.
  while (!std::filesystem::is_directory(folder, ec)) {
    // The root is its own parent, so without this check the loop would not end.
    if (folder == folder.root_path()) return std::nullopt;
    folder = folder.parent_path();
  }
  return folder;
}

bool FolderPreference::choose(const std::filesystem::path& chosen) {
  if (chosen.empty() || !chosen.is_absolute()) {
    PLOG_WARNING("Folder choice {} for {} is not an absolute path; ignored", log::quoted(chosen.string()), key_);
    return false;
  }
  // Tidied by its text alone: /a/b/../c is stored as /a/c, without following symbolic links.
  store_.set(key_, chosen.lexically_normal().string());
  return true;
}

std::optional<std::filesystem::path> FolderPreference::folderToOpen(std::string* error) const {
  const std::filesystem::path folder = label();
  if (folder.empty() || !folder.is_absolute()) {
    if (error) *error = "no folder is set for " + key_;
    return std::nullopt;
  }
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  // The error code is tested and not the result, which is also false when the folder already
  // exists.
  if (ec) {
    if (error) *error = "cannot create " + folder.string() + ": " + ec.message();
    return std::nullopt;
  }
  if (!std::filesystem::is_directory(folder, ec)) {
    if (error) *error = folder.string() + " is not a folder";
    return std::nullopt;
  }
  return folder;
}

}  // namespace pictova
