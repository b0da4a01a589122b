#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <variant>
#include <vector>

namespace pictova {

// Binary data kept in the store (saved presets, for example).
struct SettingsData {
  std::vector<std::uint8_t> bytes;
  bool operator==(const SettingsData&) const = default;
};

// A point in time, seconds since 1970-01-01 UTC.
struct SettingsDate {
  double secondsSince1970 = 0;
  bool operator==(const SettingsDate&) const = default;
};

// A flat dictionary, as used for keyboard shortcuts.
using SettingsScalar = std::variant<std::string, std::int64_t, double, bool>;
using SettingsDictionary = std::map<std::string, SettingsScalar>;

// One value of the store. Each value keeps its type on disk.
using SettingsValue = std::variant<std::string, std::int64_t, double, bool, std::vector<std::string>,
                                   SettingsDictionary, SettingsData, SettingsDate>;

enum class SettingsType { String, Integer, Double, Boolean, StringArray, Dictionary, Data, Date };

SettingsType typeOf(const SettingsValue& value);
const char* typeName(SettingsType type);

}  // namespace pictova
