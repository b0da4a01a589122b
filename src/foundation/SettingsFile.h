#pragma once

#include <map>
#include <optional>
#include <string>

#include "foundation/SettingsValue.h"

namespace pictova {

// What a settings file holds.
struct SettingsContents {
  std::map<std::string, SettingsValue> values;
  // Entries this program cannot read (malformed, or of a type it does not know, written by a
  // newer version perhaps), as their JSON text. They are not values, but they are written back
  // unchanged, so that nothing the user had is lost.
  std::map<std::string, std::string> unreadable;
  bool operator==(const SettingsContents&) const = default;
};

namespace settings_file {

// The settings file: {"format": 1, "values": {"key": {"type": "double", "value": 100.0}, ...}}.
// Types: "string", "integer", "double", "boolean", "string-array", "dictionary", "data" (base64),
// "date" (seconds since 1970).
std::string serialize(const SettingsContents& contents);

// No value when the text is not a settings file at all.
std::optional<SettingsContents> parse(const std::string& text);

}  // namespace settings_file
}  // namespace pictova
