/*
 * Adds typed reads, key paths, observers and delayed saving to SettingsPersistence. A change goes
 * into the values in memory first, then to the observers, and then towards the file: directly when
 * there is no main queue, otherwise through a timer that hands the write to a worker. An observer
 * that reads the store therefore already finds the change made. The persistence and the observer
 * list sit behind shared pointers, so that a running write or a remaining connection can outlast
 * the store.
 */
#include "foundation/SettingsStore.h"

#include <mutex>

#include "foundation/SettingsPersistence.h"
#include "foundation/WorkerPool.h"
#include "foundation/XdgPaths.h"

namespace pictova {
namespace {

constexpr std::string_view kKeyPathPrefix = "values.";

// Null for a missing value and for one of another type alike, which is how the typed reads come to
// their fallback. The pointer leads into the optional, so the caller has to keep that alive while
// using it.
template <typename T>
const T* as(const std::optional<SettingsValue>& value) {
  return value ? std::get_if<T>(&*value) : nullptr;
}

}  // namespace

// Each entry pairs a key with its observer. IDs are handed out in rising order and not reused, so
// a connection removes its own entry alone, and observers of a key are called in the order they
// were added.
struct SettingsStore::Observers {
  std::mutex mutex;
  std::uint64_t nextID = 0;
  std::map<std::uint64_t, std::pair<std::string, Observer>> entries;
};

SettingsStore::Connection& SettingsStore::Connection::operator=(Connection&& other) noexcept {
  if (this != &other) {
    // Assigning over a live connection ends the old observation first; otherwise its entry would
    // stay in the list with nothing left to remove it.
    disconnect();
    registry_ = std::move(other.registry_);
    remove_ = std::move(other.remove_);
  }
  return *this;
}

SettingsStore::Connection::~Connection() { disconnect(); }

void SettingsStore::Connection::disconnect() {
  // Does nothing on a second call, on a connection that was moved from, or once the observer list
  // is gone.
  if (auto alive = registry_.lock(); alive && remove_) remove_();
  registry_.reset();
  remove_ = nullptr;
}

SettingsStore::SettingsStore(std::filesystem::path file)
    : persistence_(std::make_shared<SettingsPersistence>(std::move(file))), observers_(std::make_shared<Observers>()) {}

SettingsStore::SettingsStore(std::filesystem::path file, MainQueue& mainQueue, WorkerPool& workers)
    : SettingsStore(std::move(file)) {
  // Kept as plain pointers, so the queue and the workers must stay alive for as long as the store
  // uses them.
  mainQueue_ = &mainQueue;
  workers_ = &workers;
}

SettingsStore::~SettingsStore() { flush(); }

std::filesystem::path SettingsStore::defaultFile() { return xdg::configHome() / "pictova" / "settings.json"; }

const std::filesystem::path& SettingsStore::file() const { return persistence_->file(); }

void SettingsStore::flush() {
  // The timer's callback uses this, so destruction depends on the cancel. The write that follows
  // waits for one still running on a worker, then saves what is left.
  saveTimer_.cancel();
  persistence_->write();
}

void SettingsStore::changed(const std::vector<std::string>& keys) {
  // An observer may set another key. Without a main queue that nested call already writes this
  // change too, and the write() below then finds nothing to do.
  notify(keys);
  if (!mainQueue_) {
    persistence_->write();
    return;
  }
  // A pending timer is not restarted, so a steady stream of changes cannot put off the save:
  // changes at 0.0, 0.1 and 0.2 seconds share the write due at 0.3.
  if (saveTimer_.pending()) return;
  saveTimer_ = mainQueue_->postAfter(SAVE_DELAY_SECONDS, [this] {
    // Waits for a write still in progress, then takes every change made until it starts.
    workers_->run([persistence = persistence_] { persistence->write(); });
  });
}

// Calls are collected under the lock and made after it is released, so that an observer can change
// settings, observe or disconnect without a deadlock. A call already collected is still made if
// its connection ends meanwhile.
void SettingsStore::notify(const std::vector<std::string>& keys) {
  std::vector<std::pair<std::string, Observer>> toCall;
  {
    std::lock_guard guard(observers_->mutex);
    for (const auto& key : keys)
      for (const auto& [id, entry] : observers_->entries)
        if (entry.first.empty() || entry.first == key) toCall.emplace_back(key, entry.second);
  }
  for (auto& [key, observer] : toCall) observer(key);
}

std::optional<SettingsValue> SettingsStore::value(const std::string& key) const { return persistence_->value(key); }

bool SettingsStore::contains(const std::string& key) const { return value(key).has_value(); }

std::vector<std::string> SettingsStore::keys() const { return persistence_->keys(); }

void SettingsStore::set(const std::string& key, SettingsValue value) {
  persistence_->change(key, std::move(value));
  changed({key});
}

void SettingsStore::setMany(const std::map<std::string, SettingsValue>& changes) {
  if (changes.empty()) return;
  std::vector<std::string> keys;
  // All values are in place before the first observer is called, so none sees half of the set.
  for (const auto& [key, value] : changes) {
    persistence_->change(key, value);
    keys.push_back(key);
  }
  changed(keys);
}

// A key this store does not hold is still recorded as removed and reported to observers, since the
// file may have it from another process.
void SettingsStore::remove(const std::string& key) {
  persistence_->change(key, std::nullopt);
  changed({key});
}

// Observers hear of each key that was held. With none held, nobody is called, but the removal
// still reaches the file.
void SettingsStore::removeAll() { changed(persistence_->removeAll()); }

std::string SettingsStore::keyFromKeyPath(const std::string& keyPath) {
  // Searching from position 0 matches only at the start, and one prefix is taken off:
  // "values.values.a" becomes "values.a".
  if (keyPath.rfind(kKeyPathPrefix, 0) == 0) return keyPath.substr(kKeyPathPrefix.size());
  return keyPath;
}

std::optional<SettingsValue> SettingsStore::valueForKeyPath(const std::string& keyPath) const {
  return value(keyFromKeyPath(keyPath));
}

void SettingsStore::setValueForKeyPath(const std::string& keyPath, SettingsValue value) {
  set(keyFromKeyPath(keyPath), std::move(value));
}

std::string SettingsStore::readString(const std::string& key, const std::string& fallback) const {
  const auto v = value(key);
  if (auto s = as<std::string>(v)) return *s;
  return fallback;
}

// Does not convert: a stored 32.0 gives the fallback here, whereas readDouble accepts a stored 32.
std::int64_t SettingsStore::readInteger(const std::string& key, std::int64_t fallback) const {
  const auto v = value(key);
  if (auto i = as<std::int64_t>(v)) return *i;
  return fallback;
}

bool SettingsStore::readBool(const std::string& key, bool fallback) const {
  const auto v = value(key);
  if (auto b = as<bool>(v)) return *b;
  return fallback;
}

double SettingsStore::readDouble(const std::string& key, double fallback) const {
  const auto v = value(key);
  if (auto d = as<double>(v)) return *d;
  // A whole number written as an integer is still a number.
  if (auto i = as<std::int64_t>(v)) return static_cast<double>(*i);
  return fallback;
}

SettingsDate SettingsStore::readDate(const std::string& key, SettingsDate fallback) const {
  const auto v = value(key);
  if (auto d = as<SettingsDate>(v)) return *d;
  return fallback;
}

std::vector<std::string> SettingsStore::readStringArray(const std::string& key,
                                                        const std::vector<std::string>& fallback) const {
  const auto v = value(key);
  if (auto a = as<std::vector<std::string>>(v)) return *a;
  return fallback;
}

std::optional<SettingsDictionary> SettingsStore::readDictionary(const std::string& key) const {
  const auto v = value(key);
  if (auto d = as<SettingsDictionary>(v)) return *d;
  return std::nullopt;
}

std::optional<SettingsData> SettingsStore::readData(const std::string& key) const {
  const auto v = value(key);
  if (auto d = as<SettingsData>(v)) return *d;
  return std::nullopt;
}

// The key path is reduced to its key here, so that notify() can compare plain keys. The observer
// is not called for the present value, only for later changes.
SettingsStore::Connection SettingsStore::observe(const std::string& keyOrKeyPath, Observer observer) {
  std::uint64_t id;
  {
    std::lock_guard guard(observers_->mutex);
    id = observers_->nextID++;
    observers_->entries.emplace(id, std::make_pair(keyFromKeyPath(keyOrKeyPath), std::move(observer)));
  }
  Connection connection;
  connection.registry_ = observers_;
  // A strong pointer here would let a connection keep the observer list alive after the store is
  // gone.
  std::weak_ptr<Observers> weak = observers_;
  connection.remove_ = [weak, id] {
    if (auto observers = weak.lock()) {
      std::lock_guard guard(observers->mutex);
      observers->entries.erase(id);
    }
  };
  return connection;
}

}  // namespace pictova
