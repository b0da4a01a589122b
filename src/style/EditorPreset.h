#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "style/RatioTemplate.h"

namespace pictova {

// A named snapshot of the editor's look. Its JSON keys are the field names; optional fields are
// left out when absent.
struct EditorPreset {
  std::string name;
  int padding = 0;
  int inset = 0;
  int borderRadius = 0;
  int shadow = 0;
  std::string backgroundID;
  std::string ratio;
  std::string watermark;
  bool isBalanceEnabled = false;
  bool isEmailRedactEnabled = false;
  std::string customBackgroundPath;
  bool isWatermarkEnabled = false;
  std::optional<RatioTemplate> ratioTemplate;
  std::optional<std::string> bgOption;
  std::optional<std::string> bgPlain;
  std::optional<std::string> bgStart;
  std::optional<std::string> bgStop;
  std::optional<std::string> textColor;
  std::optional<std::string> arrowColor;
  std::optional<std::string> shapeColor;
  std::optional<std::string> redactColor;
  std::optional<int> textSize;
  std::optional<std::string> redactMode;
  std::optional<std::string> arrowStyle;
  std::optional<std::string> arrowWeight;

  bool operator==(const EditorPreset&) const = default;
  // Every field but the name is equal.
  bool hasSameSettings(const EditorPreset& other) const;
};

inline constexpr const char* kDefaultPresetName = "Default Preset";
inline constexpr const char* kNewPresetTitle = "New Preset...";
inline constexpr const char* kYourPresetName = "Your Preset";

// The built-in preset; customBackgroundPath is the given value of
// "settings.custom-background-path" (empty when absent).
EditorPreset builtInDefaultPreset(const std::string& customBackgroundPath);

// A stored preset that cannot be read: an element that lacks a required field or has a field of
// the wrong type. Kept as it was stored, so that saving the list writes it back.
struct UnreadablePreset {
  std::string json;    // the element, compact, keys in their stored order
  std::string reason;  // what is wrong with it, for the log
  bool operator==(const UnreadablePreset&) const = default;
};

struct PresetList {
  std::vector<EditorPreset> presets;
  std::vector<UnreadablePreset> unreadable;
};

// The stored form: a JSON array of the presets in list order, compact, keys in field order,
// followed by the unreadable elements as they were.
std::string encodePresets(const std::vector<EditorPreset>& presets,
                          const std::vector<UnreadablePreset>& unreadable = {});
// Nothing when the text is not a JSON array. Elements that cannot be read go to `unreadable`;
// the others are read.
std::optional<PresetList> decodePresets(const std::string& json);

}  // namespace pictova
