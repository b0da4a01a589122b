#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "style/EditorPreset.h"

namespace pictova {

class EditorPresetManager;
class EditorRenderSettings;
class SettingsStore;
struct EditorImageState;

// Gets an editor ready for a new image: makes sure "Your Preset" exists, picks the last used
// preset (the built-in one when it is gone) and applies it to the settings the controls are
// bound to and to the editor's working values, then reads the controls. Main thread.
class EditorPreparation {
 public:
  static constexpr const char* kYourPreset = "Your Preset";
  static constexpr const char* kDefaultPreset = "Default Preset";
  static constexpr const char* kLastUsedPresetKey = "settings.last-used-preset";

  struct Outcome {
    std::string presetName;       // the preset now selected
    bool balanceChanged = false;  // the inset balance switch changed (the image must be derived again)
  };

  EditorPreparation(SettingsStore& store, EditorPresetManager& presets, EditorRenderSettings& settings,
                    EditorImageState& image)
      : store_(store), presets_(presets), settings_(settings), image_(image) {}

  Outcome prepareForNewImage();
  // Applies a preset; true when the balance switch changed.
  bool applyPreset(const EditorPreset& preset);
  // Puts back the look a reopened screenshot had (the render settings' JSON form): the preset's
  // values, the inset, frame and wrap flags of the image as they were, and reads the controls. A
  // custom background whose file has gone becomes the plain "transparent" one. False, with
  // nothing changed, when the settings cannot be read.
  bool applyRenderSettings(const nlohmann::json& renderSettings);

 private:
  SettingsStore& store_;
  EditorPresetManager& presets_;
  EditorRenderSettings& settings_;
  EditorImageState& image_;
};

}  // namespace pictova
