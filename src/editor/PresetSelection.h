#pragma once

#include <string>
#include <vector>

namespace pictova {

class EditorPresetManager;
class EditorPreparation;
class EditorRenderSettings;
class SettingsStore;

// The editor's preset pop-up as state: the titles it lists, the one selected, and whether the
// save and delete buttons show. A stored preset that is selected follows the user's edits; the
// built-in preset never changes, so an edit made on it selects "New Preset..." to be saved.
// Main thread.
class PresetSelection {
 public:
  static constexpr const char* kNewPreset = "New Preset...";

  PresetSelection(SettingsStore& store, EditorPresetManager& presets, EditorPreparation& preparation,
                  EditorRenderSettings& settings);

  // Stored names in order, then an empty title (a separator) when there are any, then the
  // built-in preset and "New Preset...".
  std::vector<std::string> titles() const;
  const std::string& selectedTitle() const { return selected_; }
  bool saveVisible() const { return saveVisible_; }
  bool deleteVisible() const { return deleteVisible_; }

  // The editor was prepared with this preset.
  void preparedWith(const std::string& name);
  // The user chose a title. True when a preset was applied (the caller reads the controls and
  // refreshes the page); balanceChanged tells that the image must be derived again.
  bool choose(const std::string& title, bool* balanceChanged);
  // After any change in the editor: a selected stored preset takes the current look (keeping its
  // stored inset while the inset is off, and its radius while a window shot fixes it).
  void syncAfterChange(bool insetOff, bool windowBorderRadius);
  // Saves the current look under a name (only while "New Preset..." is selected); false when
  // nothing was saved. With the inset switched off the look has no inset, and the preset keeps
  // none: applying it later would otherwise switch an inset on that the look did not show.
  bool save(const std::string& name, bool insetOff = false);
  // Deletes the selected stored preset (the user confirmed) and applies the built-in one; false
  // when nothing was deleted.
  bool deleteSelected(bool* balanceChanged);

 private:
  void select(const std::string& title);

  SettingsStore& store_;
  EditorPresetManager& presets_;
  EditorPreparation& preparation_;
  EditorRenderSettings& settings_;
  std::string selected_;
  bool saveVisible_ = false;
  bool deleteVisible_ = false;
};

}  // namespace pictova
