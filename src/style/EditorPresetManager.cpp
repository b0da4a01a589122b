#include "style/EditorPresetManager.h"

#include <algorithm>

#include "foundation/SettingsStore.h"

namespace pictova {

std::vector<EditorPreset> EditorPresetManager::load() const {
  const auto data = store_.readData(kStorageKey);
  if (!data) return {};
  const std::string text(data->bytes.begin(), data->bytes.end());
  return decodePresets(text).value_or(std::vector<EditorPreset>{});
}

void EditorPresetManager::store(const std::vector<EditorPreset>& presets) {
  const std::string text = encodePresets(presets);
  store_.set(kStorageKey, SettingsData{std::vector<std::uint8_t>(text.begin(), text.end())});
}

void EditorPresetManager::add(const EditorPreset& preset) {
  auto presets = load();
  presets.push_back(preset);
  store(presets);
}

void EditorPresetManager::update(const EditorPreset& preset, bool keepInset, bool keepCornerRadius) {
  auto presets = load();
  auto found = std::find_if(presets.begin(), presets.end(), [&](const auto& p) { return p.name == preset.name; });
  if (found == presets.end()) return;
  EditorPreset replacement = preset;
  if (keepInset) replacement.inset = found->inset;
  if (keepCornerRadius) replacement.borderRadius = found->borderRadius;
  *found = std::move(replacement);
  store(presets);
}

void EditorPresetManager::ensureYourPreset(const EditorPreset& preset) {
  auto presets = load();
  if (std::any_of(presets.begin(), presets.end(), [](const auto& p) { return p.name == kYourPresetName; })) return;
  EditorPreset named = preset;
  named.name = kYourPresetName;
  presets.push_back(std::move(named));
  store(presets);
}

void EditorPresetManager::remove(const std::string& name) {
  auto presets = load();
  std::erase_if(presets, [&](const auto& p) { return p.name == name; });
  store(presets);
}

std::optional<EditorPreset> EditorPresetManager::find(const std::string& name) const {
  for (auto& preset : load())
    if (preset.name == name) return preset;
  return std::nullopt;
}

const EditorPreset& EditorPresetManager::builtInPreset() {
  if (!builtIn_) builtIn_ = builtInDefaultPreset(store_.readString("settings.custom-background-path", ""));
  return *builtIn_;
}

}  // namespace pictova
