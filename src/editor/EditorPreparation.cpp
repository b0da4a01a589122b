/*
 * Brings the settings store, the annotation defaults, the editor's working values and the image
 * state into line with one preset. Both entry points meet in applyPreset, which writes the preset
 * into the store and reads the annotation defaults back from there, and both finish with
 * readControls, because the render settings change only when the store is read again. A new image
 * takes the last used preset, while a reopened one takes the preset saved with it and then its own
 * image flags on top.
 */
#include "editor/EditorPreparation.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <system_error>

#include "editor/EditorRenderSettings.h"
#include "foundation/AnnotationDefaults.h"
#include "foundation/Log.h"
#include "foundation/SettingsStore.h"
#include "image/EditorImageState.h"
#include "style/EditorPresetManager.h"

namespace pictova {

EditorPreparation::Outcome EditorPreparation::prepareForNewImage() {
  // The look in force now, as the controls bound to the store show it.
  if (store_.contains("settings.watermark-text")) {
    // The stored text wins over the field when the key exists, and it has to be in place before
    // readControls resolves the watermark from the field.
    settings_.watermarkFieldText = store_.readString("settings.watermark-text", settings_.watermarkFieldText);
  }
  settings_.readControls(store_, image_);
  // currentPreset() takes the annotation colours, text size and arrow values from these working
  // copies, so they are loaded before it is called.
  settings_.loadLocalDefaults(store_);
  EditorPreset current = settings_.currentPreset();
  current.name = kYourPreset;
  presets_.ensureYourPreset(current);

  const std::string lastUsed = store_.readString(kLastUsedPresetKey, "");
  // A missing key and the built-in preset's name both lead to "Your Preset", so a look that was in
  // force without a named preset carries on as an editable one.
  if (!store_.contains(kLastUsedPresetKey) || lastUsed == kDefaultPreset) {
    store_.set(kLastUsedPresetKey, std::string(kYourPreset));
  }
  const std::string name = store_.readString(kLastUsedPresetKey, kYourPreset);
  const auto stored = presets_.find(name);
  Outcome outcome;
  // When the stored name has no preset any more, the outcome names the default one and the
  // built-in preset is applied; the stored name itself is left alone.
  outcome.presetName = stored ? name : std::string(kDefaultPreset);
  outcome.balanceChanged = applyPreset(stored ? *stored : presets_.builtInPreset());
  settings_.readControls(store_, image_);
  return outcome;
}

bool EditorPreparation::applyPreset(const EditorPreset& preset) {
  // Read before setMany overwrites the key, since the return value compares the old switch with
  // the preset's.
  const bool balanceBefore = store_.readBool("settings.inset-balance", true);
  // These two colours stand in for annotation colours the preset leaves out: the control colour
  // for text, arrow and shape, the redact colour for redactions.
  const std::string controlColor = store_.readString("settings.control-color", "#ff0000");
  const std::string redactColor = store_.readString("settings.redact-color", "#000000");

  std::map<std::string, SettingsValue> values{
      {"settings.padding", static_cast<double>(preset.padding)},
      {"settings.inset", static_cast<double>(preset.inset)},
      {"settings.border-radius", static_cast<double>(preset.borderRadius)},
      {"settings.shadow", static_cast<double>(preset.shadow)},
      {"settings.background-id", preset.backgroundID},
      {"settings.custom-background-path", preset.customBackgroundPath},
      {"settings.ratio", preset.ratio},
      {"settings.show-watermark", preset.isWatermarkEnabled},
      {"settings.bg-color.option", preset.bgOption.value_or("plain")},
      {"settings.bg-color.plain", preset.bgPlain.value_or("#ffffff")},
      {"settings.bg-color.gradient-start", preset.bgStart.value_or("#ffffff")},
      {"settings.bg-color.gradient-stop", preset.bgStop.value_or("#ffffff")},
      {"settings.auto-redact", preset.isEmailRedactEnabled},
      {"settings.inset-balance", preset.isBalanceEnabled},
  };
  // Optional preset fields are written with a fallback rather than skipped, so no value of the
  // previous preset stays behind in these keys.
  store_.setMany(values);
  settings_.watermarkFieldText = preset.watermark;

  AnnotationColorDefaults colors(store_);
  const std::map<AnnotationColorType, std::string> chosen{
      {AnnotationColorType::Text, preset.textColor.value_or(controlColor)},
      {AnnotationColorType::Arrow, preset.arrowColor.value_or(controlColor)},
      {AnnotationColorType::Shape, preset.shapeColor.value_or(controlColor)},
      {AnnotationColorType::Redact, preset.redactColor.value_or(redactColor)},
  };
  for (const auto& [type, color] : chosen) colors.setColor(color, type);
  // A size of 4 becomes 8, one of 300 becomes 256, and a preset without a size gives 32.
  AnnotationTextDefaults(store_).setSize(preset.textSize ? std::clamp(*preset.textSize, 8, 256) : 32);
  AnnotationRedactDefaults(store_).setMode(preset.redactMode.value_or("pixelate"));
  AnnotationArrowDefaults arrows(store_);
  arrows.setStyle(preset.arrowStyle.value_or("normal"));
  arrows.setWeight(preset.arrowWeight.value_or("medium"));

  settings_.ratioTemplate = preset.ratioTemplate;
  settings_.localAnnotationColors.clear();
  for (const auto& [type, color] : chosen) settings_.localAnnotationColors[rawValue(type)] = color;
  // Size, mode, style and weight are read back through the defaults classes, so the working copies
  // hold what the store now reports and not the raw preset values.
  settings_.localTextDefaultSize = AnnotationTextDefaults(store_).size();
  settings_.localRedactDefaultMode = AnnotationRedactDefaults(store_).mode();
  settings_.localArrowDefaultStyle = arrows.style();
  settings_.localArrowDefaultWeight = arrows.weight();

  // An inset above zero switches the image's inset on; a preset with inset 0 leaves the switch as
  // it was.
  if (preset.inset > 0) {
    image_.insetEnabled = true;
    image_.insetControls.statusLabel.clear();
  }
  return balanceBefore != preset.isBalanceEnabled;
}

bool EditorPreparation::applyRenderSettings(const nlohmann::json& renderSettings) {
  if (!renderSettings.is_object() || !renderSettings.contains("preset")) return false;
  // decodePresets takes the text of a list, so the single preset is wrapped in brackets. Anything
  // but exactly one decoded preset stops here, before a setting is touched.
  const auto list = decodePresets("[" + renderSettings.at("preset").dump() + "]");
  if (!list || list->presets.size() != 1) return false;
  const EditorPreset& preset = list->presets.front();
  applyPreset(preset);
  if (preset.backgroundID == "custom" && preset.bgOption.value_or("plain") == "file") {
    // A custom colour or gradient needs no file; a custom picture does.
    const auto readable = [](const std::string& path) {
      std::error_code ec;
      return !path.empty() && std::filesystem::is_regular_file(path, ec);
    };
    // The picture is given up only if neither the preset's own path nor the separately stored file
    // path names a regular file; is_regular_file reports errors through ec, so an unreadable path
    // counts as missing.
    if (!readable(preset.customBackgroundPath) && !readable(store_.readString("settings.custom-background-file-path", ""))) {
      PLOG_INFO("saved custom background is missing; using a plain background");
      store_.set("settings.background-id", std::string("transparent"));
    }
  }
  // A flag that is absent or not a boolean takes the fallback, so settings with fewer fields still
  // load.
  const auto flag = [&](const char* key, bool fallback) {
    const auto it = renderSettings.find(key);
    return it != renderSettings.end() && it->is_boolean() ? it->get<bool>() : fallback;
  };
  // Set after applyPreset, which turns the inset on for any preset with an inset above zero; a
  // saved false has to win over that.
  image_.insetEnabled = flag("insetEnabled", image_.insetEnabled);
  image_.useWindowBorder = flag("useWindowBorder", image_.useWindowBorder);
  image_.insetBackgroundDetected = flag("insetBackgroundDetected", image_.insetBackgroundDetected);
  image_.smartWrapTextEnabled = flag("smartWrapTextEnabled", false);
  image_.useYOffset = flag("useYOffset", image_.useYOffset);
  const auto color = renderSettings.find("borderColor");
  image_.borderColor = color != renderSettings.end() && color->is_string() ? std::optional(color->get<std::string>())
                                                                          : std::nullopt;
  // Stored as x = left, y = top, width = right, height = bottom.
  image_.edgeInsetsValue.reset();
  const auto insets = renderSettings.find("edgeInsets");
  if (insets != renderSettings.end() && insets->is_object()) {
    const auto side = [&](const char* key) {
      const auto it = insets->find(key);
      return it != insets->end() && it->is_number() ? it->get<double>() : 0.0;
    };
    // EdgeInsets takes left, right, top, bottom, hence the key order: x 1, y 2, width 3, height 4
    // give left 1, right 3, top 2, bottom 4. A missing side counts as 0.
    image_.edgeInsetsValue = EdgeInsets{side("x"), side("width"), side("y"), side("height")};
  }
  settings_.readControls(store_, image_);
  return true;
}

}  // namespace pictova
