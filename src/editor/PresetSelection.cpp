/*
 * Keeps the selected title and the visibility of the save and delete buttons in step with the
 * stored presets and the current look. choose and deleteSelected hand a preset to the preparation,
 * while syncAfterChange works the other way and carries the look into the selection or the stored
 * preset. Applying or saving a preset here also records its title as the last used one.
 */
#include "editor/PresetSelection.h"

#include "editor/EditorPreparation.h"
#include "editor/EditorRenderSettings.h"
#include "foundation/SettingsStore.h"
#include "style/EditorPresetManager.h"

namespace pictova {

PresetSelection::PresetSelection(SettingsStore& store, EditorPresetManager& presets, EditorPreparation& preparation,
                                 EditorRenderSettings& settings)
    : store_(store), presets_(presets), preparation_(preparation), settings_(settings) {
  selected_ = EditorPreparation::kDefaultPreset;
}

std::vector<std::string> PresetSelection::titles() const {
  std::vector<std::string> titles;
  for (const EditorPreset& preset : presets_.load()) titles.push_back(preset.name);
  if (!titles.empty()) titles.emplace_back();
  titles.emplace_back(EditorPreparation::kDefaultPreset);
  titles.emplace_back(kNewPreset);
  return titles;
}

// Leaves saveVisible_ alone, so callers set it themselves.
void PresetSelection::select(const std::string& title) {
  selected_ = title;
  deleteVisible_ = title != EditorPreparation::kDefaultPreset && title != kNewPreset;
}

void PresetSelection::preparedWith(const std::string& name) {
  select(name);
  saveVisible_ = false;
}

bool PresetSelection::choose(const std::string& title, bool* balanceChanged) {
  if (balanceChanged) *balanceChanged = false;
  // Nothing is applied or recorded here, and the save button stays as it was until syncAfterChange
  // reports an edit.
  if (title == kNewPreset) {
    selected_ = title;
    deleteVisible_ = false;
    return false;
  }
  if (title == EditorPreparation::kDefaultPreset) {
    select(title);
    saveVisible_ = false;
    const bool changed = preparation_.applyPreset(presets_.builtInPreset());
    if (balanceChanged) *balanceChanged = changed;
    store_.set(EditorPreparation::kLastUsedPresetKey, title);
    return true;
  }
  const auto stored = presets_.find(title);
  // Returning before select keeps the previous title and buttons.
  if (!stored) return false;  // deleted meanwhile, in another editor
  select(title);
  saveVisible_ = false;
  const bool changed = preparation_.applyPreset(*stored);
  if (balanceChanged) *balanceChanged = changed;
  store_.set(EditorPreparation::kLastUsedPresetKey, title);
  return true;
}

void PresetSelection::syncAfterChange(bool insetOff, bool windowBorderRadius) {
  if (selected_ == EditorPreparation::kDefaultPreset) {
    // Compares settings rather than trusting the call, so a change that ends at the built-in look
    // keeps the built-in preset selected.
    if (settings_.currentPreset().hasSameSettings(presets_.builtInPreset())) return;
    selected_ = kNewPreset;
    deleteVisible_ = false;
    saveVisible_ = true;
    return;
  }
  if (selected_ == kNewPreset) {
    saveVisible_ = true;
    return;
  }
  // When the preset was deleted elsewhere, nothing is written and it is not created again.
  if (presets_.find(selected_)) {
    EditorPreset current = settings_.currentPreset();
    current.name = selected_;
    presets_.update(current, insetOff, windowBorderRadius);
  }
  saveVisible_ = false;
}

bool PresetSelection::save(const std::string& name, bool insetOff) {
  if (selected_ != kNewPreset || name.empty()) return false;
  EditorPreset current = settings_.currentPreset();
  current.name = name;
  // Changes only the copy to be stored; the editor's own settings keep their inset.
  if (insetOff) current.inset = 0;
  presets_.add(current);
  select(name);
  saveVisible_ = false;
  store_.set(EditorPreparation::kLastUsedPresetKey, name);
  return true;
}

bool PresetSelection::deleteSelected(bool* balanceChanged) {
  if (balanceChanged) *balanceChanged = false;
  if (!presets_.find(selected_)) return false;
  // Must come before select, which overwrites the name being removed.
  presets_.remove(selected_);
  saveVisible_ = false;
  select(EditorPreparation::kDefaultPreset);
  const bool changed = preparation_.applyPreset(presets_.builtInPreset());
  if (balanceChanged) *balanceChanged = changed;
  // Otherwise the store could go on naming the deleted preset as the last used one.
  store_.set(EditorPreparation::kLastUsedPresetKey, std::string(EditorPreparation::kDefaultPreset));
  return true;
}

}  // namespace pictova
