#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "foundation/Uuid.h"

namespace pictova::PageValues {

// Reading values that arrive from the page. The page is outside input: every accessor checks
// the type and answers "none" rather than throwing.

// The member of an object, or none when the value is no object or lacks the key.
const nlohmann::json* member(const nlohmann::json& object, const char* key);
std::optional<std::string> text(const nlohmann::json& object, const char* key);
// A UUID given as text; text that does not parse counts as no identifier.
std::optional<Uuid> identifier(const nlohmann::json& object, const char* key);
// Any JSON number as an unsigned 64-bit value: fractions are cut off, negative values and NaN
// read as 0, values beyond the range as the largest value.
std::optional<std::uint64_t> unsignedNumber(const nlohmann::json& value);
std::optional<std::uint64_t> unsignedNumber(const nlohmann::json& object, const char* key);
// As above, a missing or non-numeric value reads as 0.
std::uint64_t unsignedOrZero(const nlohmann::json& object, const char* key);

}  // namespace pictova::PageValues
