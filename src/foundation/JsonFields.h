#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

// Strict readers for records kept as JSON: a key that is missing or of another type gives no
// value, so the caller can refuse the record as a whole.
namespace pictova::json {

inline std::optional<std::string> requiredString(const nlohmann::json& object, const char* key) {
  auto found = object.find(key);
  if (found == object.end() || !found->is_string()) return std::nullopt;
  return found->get<std::string>();
}

inline std::optional<bool> requiredBool(const nlohmann::json& object, const char* key) {
  auto found = object.find(key);
  if (found == object.end() || !found->is_boolean()) return std::nullopt;
  return found->get<bool>();
}

// Whole numbers in the int range; 2.0 counts as 2, 2.5 does not.
inline std::optional<std::int64_t> requiredInt(const nlohmann::json& object, const char* key) {
  auto found = object.find(key);
  if (found == object.end()) return std::nullopt;
  if (found->is_number_integer()) {
    const auto value = found->get<std::int64_t>();
    if (found->is_number_unsigned() && found->get<std::uint64_t>() > std::uint64_t{std::numeric_limits<int>::max()})
      return std::nullopt;
    if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max()) return std::nullopt;
    return value;
  }
  if (found->is_number_float()) {
    const double value = found->get<double>();
    if (value == std::floor(value) && value >= std::numeric_limits<int>::min() &&
        value <= std::numeric_limits<int>::max())
      return static_cast<std::int64_t>(value);
  }
  return std::nullopt;
}

}  // namespace pictova::json
