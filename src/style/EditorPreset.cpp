#include "style/EditorPreset.h"

#include <nlohmann/json.hpp>

#include "foundation/SettingsDefaults.h"
#include "foundation/JsonFields.h"

namespace pictova {
namespace {

using OrderedJson = nlohmann::ordered_json;

template <typename T>
void putOptional(OrderedJson& json, const char* key, const std::optional<T>& value) {
  if (value) json[key] = *value;
}

// An optional field: absent or null is no value; any other type than expected refuses the preset.
bool readOptionalString(const nlohmann::json& object, const char* key, std::optional<std::string>& out) {
  auto found = object.find(key);
  if (found == object.end() || found->is_null()) return true;
  if (!found->is_string()) return false;
  out = found->get<std::string>();
  return true;
}

bool readOptionalInt(const nlohmann::json& object, const char* key, std::optional<int>& out) {
  auto found = object.find(key);
  if (found == object.end() || found->is_null()) return true;
  auto value = json::requiredInt(object, key);
  if (!value) return false;
  out = static_cast<int>(*value);
  return true;
}

std::optional<EditorPreset> presetFromJSON(const nlohmann::json& object) {
  if (!object.is_object()) return std::nullopt;
  EditorPreset p;
  auto name = json::requiredString(object, "name");
  auto padding = json::requiredInt(object, "padding");
  auto inset = json::requiredInt(object, "inset");
  auto borderRadius = json::requiredInt(object, "borderRadius");
  auto shadow = json::requiredInt(object, "shadow");
  auto backgroundID = json::requiredString(object, "backgroundID");
  auto ratio = json::requiredString(object, "ratio");
  auto watermark = json::requiredString(object, "watermark");
  auto isBalanceEnabled = json::requiredBool(object, "isBalanceEnabled");
  auto isEmailRedactEnabled = json::requiredBool(object, "isEmailRedactEnabled");
  auto customBackgroundPath = json::requiredString(object, "customBackgroundPath");
  auto isWatermarkEnabled = json::requiredBool(object, "isWatermarkEnabled");
  if (!name || !padding || !inset || !borderRadius || !shadow || !backgroundID || !ratio || !watermark ||
      !isBalanceEnabled || !isEmailRedactEnabled || !customBackgroundPath || !isWatermarkEnabled) {
    return std::nullopt;
  }
  p.name = *name;
  p.padding = static_cast<int>(*padding);
  p.inset = static_cast<int>(*inset);
  p.borderRadius = static_cast<int>(*borderRadius);
  p.shadow = static_cast<int>(*shadow);
  p.backgroundID = *backgroundID;
  p.ratio = *ratio;
  p.watermark = *watermark;
  p.isBalanceEnabled = *isBalanceEnabled;
  p.isEmailRedactEnabled = *isEmailRedactEnabled;
  p.customBackgroundPath = *customBackgroundPath;
  p.isWatermarkEnabled = *isWatermarkEnabled;

  if (auto found = object.find("ratioTemplate"); found != object.end() && !found->is_null()) {
    p.ratioTemplate = ratioTemplateFromJSON(*found);
    if (!p.ratioTemplate) return std::nullopt;
  }
  const bool ok = readOptionalString(object, "bgOption", p.bgOption) && readOptionalString(object, "bgPlain", p.bgPlain) &&
                  readOptionalString(object, "bgStart", p.bgStart) && readOptionalString(object, "bgStop", p.bgStop) &&
                  readOptionalString(object, "textColor", p.textColor) &&
                  readOptionalString(object, "arrowColor", p.arrowColor) &&
                  readOptionalString(object, "shapeColor", p.shapeColor) &&
                  readOptionalString(object, "redactColor", p.redactColor) &&
                  readOptionalInt(object, "textSize", p.textSize) &&
                  readOptionalString(object, "redactMode", p.redactMode) &&
                  readOptionalString(object, "arrowStyle", p.arrowStyle) &&
                  readOptionalString(object, "arrowWeight", p.arrowWeight);
  if (!ok) return std::nullopt;
  return p;
}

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

bool EditorPreset::hasSameSettings(const EditorPreset& other) const {
  EditorPreset a = *this;
  a.name = other.name;
  return a == other;
}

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

std::string encodePresets(const std::vector<EditorPreset>& presets) {
  OrderedJson array = OrderedJson::array();
  for (const auto& preset : presets) array.push_back(presetToJSON(preset));
  // Invalid UTF-8 in a name is replaced rather than failing the whole store.
  return array.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::optional<std::vector<EditorPreset>> decodePresets(const std::string& text) {
  const nlohmann::json json = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (json.is_discarded() || !json.is_array()) return std::nullopt;
  std::vector<EditorPreset> presets;
  presets.reserve(json.size());
  for (const auto& element : json) {
    auto preset = presetFromJSON(element);
    if (!preset) return std::nullopt;
    presets.push_back(std::move(*preset));
  }
  return presets;
}

}  // namespace pictova
