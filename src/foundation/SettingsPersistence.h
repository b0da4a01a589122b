#pragma once

#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "foundation/SettingsValue.h"

namespace pictova {

// The values of a settings store and their way to its file. Values change in memory at once and
// each change is recorded; write() carries every recorded change to the file: under a lock
// shared with our other processes it merges them into what the file holds by then (so their
// changes are kept, and so are entries this program cannot read), then replaces the file
// atomically (temporary file, fsync, rename; mode 0600). Thread-safe; writes run one at a time,
// in the order of the changes.
class SettingsPersistence {
 public:
  // Loads the file. One that cannot be parsed is set aside with a ".corrupt" suffix and the
  // values start empty.
  explicit SettingsPersistence(std::filesystem::path file);
  SettingsPersistence(const SettingsPersistence&) = delete;
  SettingsPersistence& operator=(const SettingsPersistence&) = delete;

  const std::filesystem::path& file() const { return file_; }

  std::optional<SettingsValue> value(const std::string& key) const;
  std::vector<std::string> keys() const;

  // Sets (or, with no value, removes) a key.
  void change(const std::string& key, std::optional<SettingsValue> value);
  // Removes every key, also those of the file that cannot be read; returns the keys it held.
  std::vector<std::string> removeAll();

  // Writes the changes recorded so far; does nothing when there are none. A write that fails is
  // logged and its changes are kept for the next one.
  void write();

 private:
  struct Changes {
    bool removeAll = false;  // applied before the keys
    std::map<std::string, std::optional<SettingsValue>> keys;
  };
  void reportUnreadable(const std::map<std::string, std::string>& unreadable);

  const std::filesystem::path file_;
  mutable std::mutex mutex_;  // values_ and changes_
  std::map<std::string, SettingsValue> values_;
  Changes changes_;
  std::mutex writeMutex_;  // one write at a time; reported_
  std::set<std::string> reported_;
};

}  // namespace pictova
