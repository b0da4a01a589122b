/*
 * Converts presets to and from their stored JSON text. Decoding reads each array element on its
 * own through PresetReader, so one bad element costs only itself: it is set aside as text with a
 * reason while the others load. Encoding writes the readable presets first and appends the
 * set-aside elements, so [bad, good] comes back as [good, bad] after a save. A field has to appear
 * in both presetFromJSON and presetToJSON to survive a round trip.
 */
#include "style/EditorPreset.h"

#include <nlohmann/json.hpp>

#include "foundation/SettingsDefaults.h"
#include "foundation/JsonFields.h"

namespace pictova {
namespace {

using OrderedJson = nlohmann::ordered_json;

// An absent value writes no key at all, not null. A present but empty string is still written, so
// the two stay distinct after reading back.
template <typename T>
void putOptional(OrderedJson& json, const char* key, const std::optional<T>& value) {
  if (value) json[key] = *value;
}

// Reads one preset. Nothing, with the reason, when a required field is missing or any field has
// the wrong type.
struct PresetReader {
  // A reference, not a copy: the element must outlive the reader. `problem` doubles as the state,
  // since once it is set the later reads do nothing and the first fault is the one reported.
  const nlohmann::json& object;
  std::string problem;

  // `read` looks the key up and gives an empty result when it is absent or of the wrong type, so
  // both cases share one message. The cast brings the reader's result to the field's own type. On
  // failure `out` keeps its default.
  template <typename T, typename Read>
  void required(const char* key, T& out, Read read, const char* type) {
    if (!problem.empty()) return;
    if (auto value = read(object, key)) {
      out = static_cast<T>(*value);
    } else {
      problem = std::string("\"") + key + "\" is missing or not " + type;
    }
  }
  // An optional field: absent or null is no value; any other type than expected refuses it.
  void optionalString(const char* key, std::optional<std::string>& out) {
    if (!problem.empty()) return;
    auto found = object.find(key);
    if (found == object.end() || found->is_null()) return;
    if (!found->is_string()) {
      problem = std::string("\"") + key + "\" is not a string";
      return;
    }
    out = found->get<std::string>();
  }
  void optionalInt(const char* key, std::optional<int>& out) {
    if (!problem.empty()) return;
    auto found = object.find(key);
    if (found == object.end() || found->is_null()) return;
    // The lookup above only sorts out absent and null; the type check is left to the same reader
    // the required whole numbers use, so both kinds of field accept the same values.
    if (auto value = json::requiredInt(object, key)) {
      out = static_cast<int>(*value);
    } else {
      problem = std::string("\"") + key + "\" is not a whole number";
    }
  }
};

// Fills `p` field by field and looks at the outcome once, at the end, so a partly filled preset is
// not returned. For {"name":"A"} the name is read, padding fails, the remaining reads are skipped
// and `problem` becomes "padding" is missing or not a whole number.
std::optional<EditorPreset> presetFromJSON(const nlohmann::json& object, std::string& problem) {
  if (!object.is_object()) {
    problem = "it is not an object";
    return std::nullopt;
  }
  EditorPreset p;
  PresetReader r{object, {}};
  r.required("name", p.name, json::requiredString, "a string");
  r.required("padding", p.padding, json::requiredInt, "a whole number");
  r.required("inset", p.inset, json::requiredInt, "a whole number");
  r.required("borderRadius", p.borderRadius, json::requiredInt, "a whole number");
  r.required("shadow", p.shadow, json::requiredInt, "a whole number");
  r.required("backgroundID", p.backgroundID, json::requiredString, "a string");
  r.required("ratio", p.ratio, json::requiredString, "a string");
  r.required("watermark", p.watermark, json::requiredString, "a string");
  r.required("isBalanceEnabled", p.isBalanceEnabled, json::requiredBool, "a boolean");
  r.required("isEmailRedactEnabled", p.isEmailRedactEnabled, json::requiredBool, "a boolean");
  r.required("customBackgroundPath", p.customBackgroundPath, json::requiredString, "a string");
  r.required("isWatermarkEnabled", p.isWatermarkEnabled, json::requiredBool, "a boolean");
  // Read outside the reader's methods, so it has to test r.problem itself, or it could overwrite
  // an earlier reason. A malformed template refuses the whole preset; it is not dropped quietly.
  if (auto found = object.find("ratioTemplate"); r.problem.empty() && found != object.end() && !found->is_null()) {
    p.ratioTemplate = ratioTemplateFromJSON(*found);
    if (!p.ratioTemplate) r.problem = "\"ratioTemplate\" is not a ratio template";
  }
  r.optionalString("bgOption", p.bgOption);
  r.optionalString("bgPlain", p.bgPlain);
  r.optionalString("bgStart", p.bgStart);
  r.optionalString("bgStop", p.bgStop);
  r.optionalString("textColor", p.textColor);
  r.optionalString("arrowColor", p.arrowColor);
  r.optionalString("shapeColor", p.shapeColor);
  r.optionalString("redactColor", p.redactColor);
  r.optionalInt("textSize", p.textSize);
  r.optionalString("redactMode", p.redactMode);
  r.optionalString("arrowStyle", p.arrowStyle);
  r.optionalString("arrowWeight", p.arrowWeight);
  if (!r.problem.empty()) {
    problem = std::move(r.problem);
    return std::nullopt;
  }
  return p;
}

// The ordered JSON type keeps keys in the order they are assigned, so the order of these
// statements is the order in the stored text. Moving a line changes the bytes written for an
// unchanged preset.
OrderedJson presetToJSON(const EditorPreset& p) {
  OrderedJson json;
  json["name"] = p.name;
  json["padding"] = p.padding;
  json["inset"] = p.inset;
  json["borderRadius"] = p.borderRadius;
  json["shadow"] = p.shadow;
  json["backgroundID"] = p.backgroundID;
  json["ratio"] = p.ratio;
  json["watermark"] = p.watermark;
  json["isBalanceEnabled"] = p.isBalanceEnabled;
  json["isEmailRedactEnabled"] = p.isEmailRedactEnabled;
  json["customBackgroundPath"] = p.customBackgroundPath;
  json["isWatermarkEnabled"] = p.isWatermarkEnabled;
  if (p.ratioTemplate) {
    OrderedJson t;
    t["name"] = p.ratioTemplate->name;
    // Each inner pair begins with a string, so the library builds an object with keys w and h
    // here, not an array of arrays.
    t["size"] = OrderedJson{{"w", p.ratioTemplate->size.w}, {"h", p.ratioTemplate->size.h}};
    t["platform"] = p.ratioTemplate->platform;
    json["ratioTemplate"] = t;
  }
  putOptional(json, "bgOption", p.bgOption);
  putOptional(json, "bgPlain", p.bgPlain);
  putOptional(json, "bgStart", p.bgStart);
  putOptional(json, "bgStop", p.bgStop);
  putOptional(json, "textColor", p.textColor);
  putOptional(json, "arrowColor", p.arrowColor);
  putOptional(json, "shapeColor", p.shapeColor);
  putOptional(json, "redactColor", p.redactColor);
  putOptional(json, "textSize", p.textSize);
  putOptional(json, "redactMode", p.redactMode);
  putOptional(json, "arrowStyle", p.arrowStyle);
  putOptional(json, "arrowWeight", p.arrowWeight);
  return json;
}

}  // namespace

// Giving the copy the other's name lets the defaulted comparison cover all the remaining fields,
// including ones added later.
bool EditorPreset::hasSameSettings(const EditorPreset& other) const {
  EditorPreset a = *this;
  a.name = other.name;
  return a == other;
}

// Sets each field except ratioTemplate, which stays absent and is therefore left out of the stored
// form. The path is taken as given, even when empty.
EditorPreset builtInDefaultPreset(const std::string& customBackgroundPath) {
  EditorPreset p;
  p.name = kDefaultPresetName;
  p.padding = 100;
  p.inset = 20;
  p.borderRadius = 20;
  p.shadow = 25;
  p.backgroundID = "nice";
  p.ratio = "auto";
  p.watermark = kDefaultWatermarkText;
  p.isBalanceEnabled = true;
  p.isEmailRedactEnabled = true;
  p.customBackgroundPath = customBackgroundPath;
  p.isWatermarkEnabled = true;
  p.bgOption = "plain";
  p.bgPlain = "#40a5d2";
  p.bgStart = "#c04180";
  p.bgStop = "#e55074";
  p.textColor = "#ff0000";
  p.arrowColor = "#ff0000";
  p.shapeColor = "#ff0000";
  p.redactColor = "#000000";
  p.textSize = 32;
  p.redactMode = "pixelate";
  p.arrowStyle = "normal";
  p.arrowWeight = "medium";
  return p;
}

std::string encodePresets(const std::vector<EditorPreset>& presets, const std::vector<UnreadablePreset>& unreadable) {
  OrderedJson array = OrderedJson::array();
  for (const auto& preset : presets) array.push_back(presetToJSON(preset));
  for (const auto& kept : unreadable) {
    // Parsed with the ordered type so that the element's keys keep their stored order. Text that
    // does not parse yields a discarded value, which is skipped so that it cannot spoil the array.
    OrderedJson element = OrderedJson::parse(kept.json, nullptr, /*allow_exceptions=*/false);
    if (!element.is_discarded()) array.push_back(std::move(element));
  }
  // Invalid UTF-8 in a name is replaced rather than failing the whole store.
  return array.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// Nothing is returned only when the text as a whole is not a JSON array; an empty array gives an
// empty list, and so does not count as unreadable. Callers rely on that difference to decide
// whether the old value must be kept aside.
std::optional<PresetList> decodePresets(const std::string& text) {
  const nlohmann::json json = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (json.is_discarded() || !json.is_array()) return std::nullopt;
  // Read once more keeping the keys in their order, to write unreadable elements back as they were.
  const OrderedJson ordered = OrderedJson::parse(text, nullptr, /*allow_exceptions=*/false);
  PresetList list;
  list.presets.reserve(json.size());
  // Both parses come from the same text, so index i names the same element in each: the plain one
  // is read, the ordered one supplies the text to keep.
  for (std::size_t i = 0; i < json.size(); ++i) {
    std::string problem;
    if (auto preset = presetFromJSON(json[i], problem)) {
      list.presets.push_back(std::move(*preset));
    } else {
      list.unreadable.push_back({ordered[i].dump(-1, ' ', false, nlohmann::json::error_handler_t::replace),
                                 std::move(problem)});
    }
  }
  return list;
}

}  // namespace pictova
