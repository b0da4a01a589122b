#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/MainQueue.h"
#include "foundation/SettingsValue.h"

namespace pictova {

class SettingsPersistence;
class WorkerPool;

// The persistent key-value store of all preferences. Values live in one JSON file that keeps
// each value with its type, written atomically (temporary file, fsync, rename) and merged with
// what other processes of ours wrote meanwhile (SettingsPersistence). A change is seen by reads
// at once. The program's store writes the file a short time after a change, on a worker, so
// that a slider bound to a setting does not wait for the disk: changes made meanwhile go in the
// same write, and flush() (at quit) and destruction write what is left. Reads never fail: a
// missing key or a value of another type gives the caller's fallback.
//
// Bound controls use key paths "values." + key; writing a key path is writing the key, and
// observers of a key hear about changes through either name.
class SettingsStore {
 public:
  // Calls the observer with the key that changed. Destroying the connection disconnects it.
  class Connection {
   public:
    Connection() = default;
    Connection(Connection&&) noexcept = default;
    Connection& operator=(Connection&&) noexcept;
    ~Connection();
    void disconnect();

   private:
    friend class SettingsStore;
    std::weak_ptr<void> registry_;
    std::function<void()> remove_;
  };
  using Observer = std::function<void(const std::string& key)>;

  // How long after a change the file is written.
  static constexpr double SAVE_DELAY_SECONDS = 0.3;

  // Opens (or starts) the store kept in file. A file that cannot be parsed is renamed aside
  // with a ".corrupt" suffix and the store starts empty. Each change is written before it
  // returns (for tools and tests).
  explicit SettingsStore(std::filesystem::path file);
  // The same, writing SAVE_DELAY_SECONDS after a change on one of workers. Changes are then
  // made on the main thread.
  SettingsStore(std::filesystem::path file, MainQueue& mainQueue, WorkerPool& workers);
  ~SettingsStore();  // writes what is not written yet
  SettingsStore(const SettingsStore&) = delete;
  SettingsStore& operator=(const SettingsStore&) = delete;

  // $XDG_CONFIG_HOME/pictova/settings.json
  static std::filesystem::path defaultFile();

  const std::filesystem::path& file() const;

  std::optional<SettingsValue> value(const std::string& key) const;
  bool contains(const std::string& key) const;
  std::vector<std::string> keys() const;

  void set(const std::string& key, SettingsValue value);
  // Writes several values with one save.
  void setMany(const std::map<std::string, SettingsValue>& values);
  void remove(const std::string& key);
  // Removes every key (factory reset).
  void removeAll();
  // Writes every change not written yet, now, on this thread (at quit).
  void flush();

  // Key-path face: "values.settings.padding" is the key "settings.padding".
  std::optional<SettingsValue> valueForKeyPath(const std::string& keyPath) const;
  void setValueForKeyPath(const std::string& keyPath, SettingsValue value);
  static std::string keyFromKeyPath(const std::string& keyPath);

  // Typed reads.
  std::string readString(const std::string& key, const std::string& fallback) const;
  std::int64_t readInteger(const std::string& key, std::int64_t fallback) const;
  bool readBool(const std::string& key, bool fallback) const;
  double readDouble(const std::string& key, double fallback) const;
  SettingsDate readDate(const std::string& key, SettingsDate fallback) const;
  std::vector<std::string> readStringArray(const std::string& key, const std::vector<std::string>& fallback) const;
  std::optional<SettingsDictionary> readDictionary(const std::string& key) const;
  std::optional<SettingsData> readData(const std::string& key) const;

  // Observes one key (or key path); an empty key observes every change.
  [[nodiscard]] Connection observe(const std::string& keyOrKeyPath, Observer observer);

 private:
  struct Observers;
  void changed(const std::vector<std::string>& keys);
  void notify(const std::vector<std::string>& keys);

  std::shared_ptr<SettingsPersistence> persistence_;  // shared with the write in progress
  MainQueue* mainQueue_ = nullptr;                   // none: each change is written at once
  WorkerPool* workers_ = nullptr;
  TimerHandle saveTimer_;
  std::shared_ptr<Observers> observers_;
};

}  // namespace pictova
