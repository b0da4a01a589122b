/*
 * Turns loosely typed JSON from the page into optional C++ values. The keyed readers all go
 * through member, so a non-object, a missing key and a wrong type end alike as none, and
 * unsignedOrZero turns that none into 0.
 */
#include "editor/PageValues.h"

#include <cmath>
#include <limits>

namespace pictova::PageValues {

const nlohmann::json* member(const nlohmann::json& object, const char* key) {
  if (!object.is_object()) return nullptr;
  auto found = object.find(key);
  return found == object.end() ? nullptr : &*found;
}

std::optional<std::string> text(const nlohmann::json& object, const char* key) {
  const auto* value = member(object, key);
  if (!value || !value->is_string()) return std::nullopt;
  return value->get<std::string>();
}

std::optional<Uuid> identifier(const nlohmann::json& object, const char* key) {
  auto value = text(object, key);
  if (!value) return std::nullopt;
  return Uuid::parse(*value);
}

std::optional<std::uint64_t> unsignedNumber(const nlohmann::json& value) {
  // Must be tested before is_number_integer, which is true for unsigned values too: reading
  // 18446744073709551615 as int64 would lose it.
  if (value.is_number_unsigned()) return value.get<std::uint64_t>();
  if (value.is_number_integer()) {
    const auto signedValue = value.get<std::int64_t>();
    return signedValue < 0 ? 0 : static_cast<std::uint64_t>(signedValue);
  }
  if (value.is_number_float()) {
    const double d = value.get<double>();
    if (std::isnan(d) || d <= 0) return 0;
    // As a double this literal is 2^64, so the test catches every value, infinity included, whose
    // cast would be undefined; 3.9 passes it and becomes 3.
    if (d >= 18446744073709551615.0) return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(d);
  }
  return std::nullopt;
}

std::optional<std::uint64_t> unsignedNumber(const nlohmann::json& object, const char* key) {
  const auto* value = member(object, key);
  return value ? unsignedNumber(*value) : std::nullopt;
}

std::uint64_t unsignedOrZero(const nlohmann::json& object, const char* key) {
  return unsignedNumber(object, key).value_or(0);
}

}  // namespace pictova::PageValues
