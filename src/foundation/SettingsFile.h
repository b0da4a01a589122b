#pragma once

#include <map>
#include <optional>
#include <string>

#include "foundation/SettingsValue.h"

namespace pictova::settings_file {

// The settings file: {"format": 1, "values": {"key": {"type": "double", "value": 100.0}, ...}}.
// Types: "string", "integer", "double", "boolean", "string-array", "dictionary", "data" (base64),
// "date" (seconds since 1970).
std::string serialize(const std::map<std::string, SettingsValue>& values);

// No value when the text is not a settings file at all. Entries that are malformed on their own
// are left out and logged; the rest is kept.
std::optional<std::map<std::string, SettingsValue>> parse(const std::string& text);

}  // namespace pictova::settings_file
