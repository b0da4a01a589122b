#include "foundation/SettingsStore.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <sstream>

#include "foundation/AtomicFile.h"
#include "foundation/Log.h"
#include "foundation/SettingsFile.h"
#include "foundation/XdgPaths.h"

namespace pictova {
namespace {

constexpr std::string_view kKeyPathPrefix = "values.";

enum class DiskState { Missing, Parsed, Corrupt };

struct DiskRead {
  DiskState state = DiskState::Missing;
  std::map<std::string, SettingsValue> values;
};

DiskRead readDisk(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return {};
  std::stringstream buffer;
  buffer << in.rdbuf();
  if (auto values = settings_file::parse(buffer.str())) return {DiskState::Parsed, std::move(*values)};
  return {DiskState::Corrupt, {}};
}

void setAside(const std::filesystem::path& file) {
  auto aside = std::filesystem::path(file.string() + ".corrupt");
  std::error_code ec;
  if (std::filesystem::exists(aside, ec)) {
    const auto stamp = std::chrono::duration_cast<std::chrono::seconds>(
                           std::chrono::system_clock::now().time_since_epoch())
                           .count();
    aside = file.string() + "-" + std::to_string(stamp) + ".corrupt";
  }
  std::filesystem::rename(file, aside, ec);
  if (ec) {
    PLOG_ERROR("Settings file {} cannot be read and cannot be set aside ({}); starting with the defaults",
               file.string(), ec.message());
  } else {
    PLOG_ERROR("Settings file {} cannot be read; it was set aside as {} and the defaults are used",
               file.string(), aside.string());
  }
}

template <typename T>
const T* as(const std::optional<SettingsValue>& value) {
  return value ? std::get_if<T>(&*value) : nullptr;
}

}  // namespace

struct SettingsStore::Observers {
  std::mutex mutex;
  std::uint64_t nextID = 0;
  std::map<std::uint64_t, std::pair<std::string, Observer>> entries;
};

SettingsStore::Connection& SettingsStore::Connection::operator=(Connection&& other) noexcept {
  if (this != &other) {
    disconnect();
    registry_ = std::move(other.registry_);
    remove_ = std::move(other.remove_);
  }
  return *this;
}

SettingsStore::Connection::~Connection() { disconnect(); }

void SettingsStore::Connection::disconnect() {
  if (auto alive = registry_.lock(); alive && remove_) remove_();
  registry_.reset();
  remove_ = nullptr;
}

SettingsStore::SettingsStore(std::filesystem::path file)
    : file_(std::move(file)), observers_(std::make_shared<Observers>()) {
  load();
}

SettingsStore::~SettingsStore() = default;

std::filesystem::path SettingsStore::defaultFile() { return xdg::configHome() / "pictova" / "settings.json"; }

void SettingsStore::load() {
  std::error_code ec;
  std::filesystem::create_directories(file_.parent_path(), ec);
  FileLock lock(file_.string() + ".lock");
  DiskRead disk = readDisk(file_);
  if (disk.state == DiskState::Corrupt) setAside(file_);
  std::lock_guard guard(mutex_);
  values_ = std::move(disk.values);
}

void SettingsStore::commit(const std::function<void(std::map<std::string, SettingsValue>&)>& change,
                           const std::vector<std::string>& changedKeys) {
  {
    std::lock_guard guard(mutex_);
    std::error_code ec;
    std::filesystem::create_directories(file_.parent_path(), ec);
    // Read-modify-write under a lock shared with our other processes, so a change made
    // meanwhile by one of them is merged rather than overwritten.
    FileLock lock(file_.string() + ".lock");
    DiskRead disk = readDisk(file_);
    if (disk.state == DiskState::Corrupt) setAside(file_);
    std::map<std::string, SettingsValue> merged =
        disk.state == DiskState::Parsed ? std::move(disk.values) : values_;
    change(merged);
    std::string error;
    if (!writeFileAtomically(file_, settings_file::serialize(merged), 0600, &error)) {
      PLOG_ERROR("Settings could not be saved: {}", error);
    }
    values_ = std::move(merged);
  }
  notify(changedKeys);
}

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

std::optional<SettingsValue> SettingsStore::value(const std::string& key) const {
  std::lock_guard guard(mutex_);
  auto it = values_.find(key);
  if (it == values_.end()) return std::nullopt;
  return it->second;
}

bool SettingsStore::contains(const std::string& key) const {
  std::lock_guard guard(mutex_);
  return values_.count(key) > 0;
}

std::vector<std::string> SettingsStore::keys() const {
  std::lock_guard guard(mutex_);
  std::vector<std::string> out;
  for (const auto& [key, value] : values_) out.push_back(key);
  return out;
}

void SettingsStore::set(const std::string& key, SettingsValue value) {
  commit([&](auto& values) { values.insert_or_assign(key, std::move(value)); }, {key});
}

void SettingsStore::setMany(const std::map<std::string, SettingsValue>& changes) {
  if (changes.empty()) return;
  std::vector<std::string> keys;
  for (const auto& [key, value] : changes) keys.push_back(key);
  commit([&](auto& values) {
    for (const auto& [key, value] : changes) values.insert_or_assign(key, value);
  }, keys);
}

void SettingsStore::remove(const std::string& key) {
  commit([&](auto& values) { values.erase(key); }, {key});
}

void SettingsStore::removeAll() {
  std::vector<std::string> removed = keys();
  commit([&](auto& values) {
    for (const auto& [key, value] : values) removed.push_back(key);
    values.clear();
  }, {});
  std::sort(removed.begin(), removed.end());
  removed.erase(std::unique(removed.begin(), removed.end()), removed.end());
  notify(removed);
}

std::string SettingsStore::keyFromKeyPath(const std::string& keyPath) {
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

SettingsStore::Connection SettingsStore::observe(const std::string& keyOrKeyPath, Observer observer) {
  std::uint64_t id;
  {
    std::lock_guard guard(observers_->mutex);
    id = observers_->nextID++;
    observers_->entries.emplace(id, std::make_pair(keyFromKeyPath(keyOrKeyPath), std::move(observer)));
  }
  Connection connection;
  connection.registry_ = observers_;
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
