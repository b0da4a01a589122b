/*
 * Keeps the settings in memory and merges their changes into a file that several processes share.
 * A change alters values_ at once and is recorded in changes_; write() takes the recorded batch,
 * reads the file again under the file lock, applies the batch and replaces the file. writeMutex_
 * is taken before mutex_, and mutex_ is not held during disk work, so reads and changes go on
 * meanwhile. What other processes write is kept in the file but does not enter values_, which is
 * loaded once, at construction.
 */
#include "foundation/SettingsPersistence.h"

#include <chrono>
#include <fstream>
#include <sstream>
#include <utility>

#include "foundation/AtomicFile.h"
#include "foundation/Log.h"
#include "foundation/SettingsFile.h"

namespace pictova {
namespace {

enum class DiskState { Missing, Parsed, Corrupt };

struct DiskRead {
  DiskState state = DiskState::Missing;
  SettingsContents contents;
};

// A file that cannot be opened counts as Missing and is not set aside. One that opens but does not
// parse, an empty one included, is Corrupt.
DiskRead readDisk(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return {};
  std::stringstream buffer;
  buffer << in.rdbuf();
  if (auto contents = settings_file::parse(buffer.str())) return {DiskState::Parsed, std::move(*contents)};
  return {DiskState::Corrupt, {}};
}

void setAside(const std::filesystem::path& file) {
  auto aside = std::filesystem::path(file.string() + ".corrupt");
  std::error_code ec;
  // A rename would replace an existing file, so a second corrupt file gets the time in its name:
  // settings.json.corrupt is followed by, say, settings.json-1700000000.corrupt.
  if (std::filesystem::exists(aside, ec)) {
    const auto stamp = std::chrono::duration_cast<std::chrono::seconds>(
                           std::chrono::system_clock::now().time_since_epoch())
                           .count();
    aside = file.string() + "-" + std::to_string(stamp) + ".corrupt";
  }
  std::filesystem::rename(file, aside, ec);
  if (ec) {
    PLOG_ERROR("Settings file {} cannot be read and cannot be set aside ({}); starting with the defaults",
               log::quoted(file.string()), ec.message());
  } else {
    PLOG_ERROR("Settings file {} cannot be read; it was set aside as {} and the defaults are used",
               log::quoted(file.string()), log::quoted(aside.string()));
  }
}

// Reads the file under the lock, setting aside one that cannot be parsed.
DiskRead readLocked(const std::filesystem::path& file) {
  DiskRead disk = readDisk(file);
  if (disk.state == DiskState::Corrupt) setAside(file);
  return disk;
}

// The lock needs a file of its own: the settings file is replaced by a rename at each write, and a
// lock on it would stay with the old file.
std::filesystem::path lockFileOf(const std::filesystem::path& file) { return file.string() + ".lock"; }

}  // namespace

SettingsPersistence::SettingsPersistence(std::filesystem::path file) : file_(std::move(file)) {
  std::error_code ec;
  std::filesystem::create_directories(file_.parent_path(), ec);
  // Held until the constructor ends, so that no process that takes this lock can replace the file
  // between reading it and setting it aside.
  FileLock lock(lockFileOf(file_));
  DiskRead disk = readLocked(file_);
  std::lock_guard writing(writeMutex_);
  reportUnreadable(disk.contents.unreadable);
  std::lock_guard guard(mutex_);
  values_ = std::move(disk.contents.values);
}

std::optional<SettingsValue> SettingsPersistence::value(const std::string& key) const {
  std::lock_guard guard(mutex_);
  auto it = values_.find(key);
  if (it == values_.end()) return std::nullopt;
  return it->second;
}

std::vector<std::string> SettingsPersistence::keys() const {
  std::lock_guard guard(mutex_);
  std::vector<std::string> out;
  for (const auto& [key, value] : values_) out.push_back(key);
  return out;
}

void SettingsPersistence::change(const std::string& key, std::optional<SettingsValue> value) {
  std::lock_guard guard(mutex_);
  if (value) {
    // Copied, because the value itself is moved into changes_ below.
    values_.insert_or_assign(key, *value);
  } else {
    values_.erase(key);
  }
  // Only the last state of a key is kept: setting it to 1, then to 2, then removing it leaves one
  // entry without a value, which write() applies as a removal.
  changes_.keys.insert_or_assign(key, std::move(value));
}

std::vector<std::string> SettingsPersistence::removeAll() {
  std::lock_guard guard(mutex_);
  std::vector<std::string> removed;
  for (const auto& [key, value] : values_) removed.push_back(key);
  values_.clear();
  // Forgets the changes recorded earlier, which the removal makes pointless. Keys set from here on
  // are recorded on top of it.
  changes_ = {true, {}};
  return removed;
}

void SettingsPersistence::write() {
  std::lock_guard writing(writeMutex_);
  Changes batch;
  {
    std::lock_guard guard(mutex_);
    if (!changes_.removeAll && changes_.keys.empty()) return;
    // Leaves an empty changes_ behind, in which changes made during this write gather for the next
    // one.
    batch = std::exchange(changes_, {});
  }
  std::error_code ec;
  std::filesystem::create_directories(file_.parent_path(), ec);
  // Read-modify-write under a lock shared with our other processes, so that a change one of
  // them made meanwhile is merged rather than overwritten.
  FileLock lock(lockFileOf(file_));
  DiskRead disk = readLocked(file_);
  SettingsContents merged;
  if (disk.state == DiskState::Parsed) {
    merged = std::move(disk.contents);
    if (batch.removeAll) merged = {};
    for (const auto& [key, value] : batch.keys) {
      // Without this, a removed key would stay in the file as its unreadable entry.
      merged.unreadable.erase(key);
      if (value) {
        merged.values.insert_or_assign(key, *value);
      } else {
        merged.values.erase(key);
      }
    }
  } else {
    // Nothing (readable) on disk: write everything this store holds.
    std::lock_guard guard(mutex_);
    // The batch alone would lose values saved earlier. values_ may already hold changes newer than
    // the batch; the next write applies those again, with the same result.
    merged.values = values_;
  }
  reportUnreadable(merged.unreadable);
  std::string error;
  if (writeFileAtomically(file_, settings_file::serialize(merged), 0600, &error)) return;
  PLOG_ERROR("Settings could not be saved: {}", error);
  // Kept for the next write, before the changes made since (a removal of every key made since
  // supersedes them).
  std::lock_guard guard(mutex_);
  if (changes_.removeAll) return;
  // A newer change wins: if the failed batch held 1 for a key that has been set to 2 since,
  // try_emplace leaves the 2.
  for (auto& [key, value] : batch.keys) changes_.keys.try_emplace(key, std::move(value));
  changes_.removeAll = batch.removeAll;
}

// Warns once per key for the life of this object, although each write that gets this far comes
// through here. The caller holds writeMutex_, which guards reported_.
void SettingsPersistence::reportUnreadable(const std::map<std::string, std::string>& unreadable) {
  for (const auto& [key, text] : unreadable) {
    if (!reported_.insert(key).second) continue;
    PLOG_WARNING("Settings entry {} cannot be read and is kept in the file as it is: {}", log::quoted(key),
                 log::printable(text.size() > 200 ? text.substr(0, 200) + "…" : text));
  }
}

}  // namespace pictova
