/*
 * Turns settings into JSON text and back, together with their types. Each value is written as an
 * object with a type name and a value; on reading, the type name decides which kind of JSON value
 * is accepted. An entry that does not fit is kept as JSON text, and serialize puts it back beside
 * the readable ones, so one bad entry neither spoils the file nor gets lost.
 */
#include "foundation/SettingsFile.h"

#include <glib.h>

#include <nlohmann/json.hpp>


namespace pictova {

// Relies on SettingsType listing its members in the same order as the alternatives of the
// SettingsValue variant. Reordering one without the other would label values with the wrong type.
SettingsType typeOf(const SettingsValue& value) { return static_cast<SettingsType>(value.index()); }

// These names go into the file and are compared as literals in valueFromJson. Changing one here
// alone would turn entries of that type into unreadable ones.
const char* typeName(SettingsType type) {
  switch (type) {
    case SettingsType::String: return "string";
    case SettingsType::Integer: return "integer";
    case SettingsType::Double: return "double";
    case SettingsType::Boolean: return "boolean";
    case SettingsType::StringArray: return "string-array";
    case SettingsType::Dictionary: return "dictionary";
    case SettingsType::Data: return "data";
    case SettingsType::Date: return "date";
  }
  return "unknown";
}

namespace settings_file {
namespace {

using nlohmann::json;

json scalarToJson(const SettingsScalar& scalar) {
  return std::visit([](const auto& v) { return json(v); }, scalar);
}

// The JSON library keeps 5 and 5.0 apart, so the first is read as an integer and the second as a
// double. Null, arrays and nested objects give no value.
std::optional<SettingsScalar> scalarFromJson(const json& j) {
  if (j.is_string()) return j.get<std::string>();
  if (j.is_boolean()) return j.get<bool>();
  if (j.is_number_integer()) return j.get<std::int64_t>();
  if (j.is_number_float()) return j.get<double>();
  return std::nullopt;
}

std::string toBase64(const std::vector<std::uint8_t>& bytes) {
  // The encoder returns a newly allocated string, which is copied and then has to be released with
  // g_free.
  gchar* text = g_base64_encode(bytes.data(), bytes.size());
  std::string out(text);
  g_free(text);
  return out;
}

// g_base64_decode skips characters outside its alphabet without reporting them, so they are
// refused beforehand; spaces and line breaks count among them.
std::optional<std::vector<std::uint8_t>> fromBase64(const std::string& text) {
  for (char c : text)
    if (!(g_ascii_isalnum(c) || c == '+' || c == '/' || c == '=')) return std::nullopt;
  gsize length = 0;
  guchar* bytes = g_base64_decode(text.c_str(), &length);
  std::vector<std::uint8_t> out(bytes, bytes + length);
  g_free(bytes);
  return out;
}

json valueToJson(const SettingsValue& value) {
  json entry;
  entry["type"] = typeName(typeOf(value));
  std::visit(
      [&](const auto& v) {
        using T = std::decay_t<decltype(v)>;
        // Data and dates are unwrapped to their inner member, and dictionaries are converted
        // scalar by scalar. The other alternatives convert to JSON directly.
        if constexpr (std::is_same_v<T, SettingsData>) {
          entry["value"] = toBase64(v.bytes);
        } else if constexpr (std::is_same_v<T, SettingsDate>) {
          entry["value"] = v.secondsSince1970;
        } else if constexpr (std::is_same_v<T, SettingsDictionary>) {
          json object = json::object();
          for (const auto& [k, scalar] : v) object[k] = scalarToJson(scalar);
          entry["value"] = object;
        } else {
          entry["value"] = v;
        }
      },
      value);
  return entry;
}

// The type name and the JSON kind must agree. A "double" holding 20 is read as 20.0, but an
// "integer" holding 20.0 gives no value, and neither does a type name that is not listed here.
std::optional<SettingsValue> valueFromJson(const json& entry) {
  if (!entry.is_object() || !entry.contains("type") || !entry.contains("value") || !entry["type"].is_string())
    return std::nullopt;
  const std::string type = entry["type"];
  const json& v = entry["value"];
  if (type == "string" && v.is_string()) return SettingsValue(v.get<std::string>());
  if (type == "integer" && v.is_number_integer()) return SettingsValue(v.get<std::int64_t>());
  if (type == "double" && v.is_number()) return SettingsValue(v.get<double>());
  if (type == "boolean" && v.is_boolean()) return SettingsValue(v.get<bool>());
  if (type == "date" && v.is_number()) return SettingsValue(SettingsDate{v.get<double>()});
  if (type == "data" && v.is_string()) {
    if (auto bytes = fromBase64(v.get<std::string>())) return SettingsValue(SettingsData{std::move(*bytes)});
    return std::nullopt;
  }
  if (type == "string-array" && v.is_array()) {
    std::vector<std::string> strings;
    for (const auto& item : v) {
      // One item of another kind refuses the whole array, so that parse() keeps the complete entry
      // as text instead of a shortened list.
      if (!item.is_string()) return std::nullopt;
      strings.push_back(item.get<std::string>());
    }
    return SettingsValue(std::move(strings));
  }
  if (type == "dictionary" && v.is_object()) {
    SettingsDictionary dictionary;
    for (const auto& [k, item] : v.items()) {
      auto scalar = scalarFromJson(item);
      if (!scalar) return std::nullopt;
      dictionary.emplace(k, std::move(*scalar));
    }
    return SettingsValue(std::move(dictionary));
  }
  return std::nullopt;
}

}  // namespace

std::string serialize(const SettingsContents& contents) {
  json values = json::object();
  for (const auto& [key, text] : contents.unreadable) {
    // Parses without exceptions: text that is not JSON comes back as discarded and is left out.
    json entry = json::parse(text, nullptr, false);
    if (!entry.is_discarded()) values[key] = std::move(entry);
  }
  // Comes after the unreadable entries, so that a key found in both maps ends up with its readable
  // value.
  for (const auto& [key, value] : contents.values) values[key] = valueToJson(value);
  json root = {{"format", 1}, {"values", values}};
  // Replace rather than throw on text that is not UTF-8: the file must always be written.
  return root.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
}

// An empty text is not valid JSON, so an empty file gives no value, just like one without a
// "values" object. The "format" number is not consulted.
std::optional<SettingsContents> parse(const std::string& text) {
  json root = json::parse(text, nullptr, false);
  if (root.is_discarded() || !root.is_object() || !root.contains("values") || !root["values"].is_object())
    return std::nullopt;
  SettingsContents contents;
  for (const auto& [key, entry] : root["values"].items()) {
    if (auto value = valueFromJson(entry)) {
      contents.values.emplace(key, std::move(*value));
    } else {
      contents.unreadable.emplace(key, entry.dump(-1, ' ', false, json::error_handler_t::replace));
    }
  }
  return contents;
}

}  // namespace settings_file
}  // namespace pictova
