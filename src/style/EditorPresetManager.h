#pragma once

#include <optional>
#include <string>
#include <vector>

#include "style/EditorPreset.h"

namespace pictova {

class SettingsStore;

// The stored presets, kept as one JSON array under "presetsStorageKey". Every operation reads
// the list afresh, so editors see each other's changes.
class EditorPresetManager {
 public:
  static constexpr const char* kStorageKey = "presetsStorageKey";

  explicit EditorPresetManager(SettingsStore& store) : store_(store) {}

  // The stored list; empty when missing, not binary data, or not decodable.
  std::vector<EditorPreset> load() const;
  void add(const EditorPreset& preset);
  // Replaces the first preset of the same name, optionally keeping its stored inset and corner
  // radius. Nothing happens when no preset has that name.
  void update(const EditorPreset& preset, bool keepInset, bool keepCornerRadius);
  // Stores the preset as "Your Preset" unless one of that name exists.
  void ensureYourPreset(const EditorPreset& preset);
  // Removes every preset of that name.
  void remove(const std::string& name);
  std::optional<EditorPreset> find(const std::string& name) const;

  // "Default Preset", with the custom background path read from the store on first use.
  const EditorPreset& builtInPreset();

 private:
  void store(const std::vector<EditorPreset>& presets);

  SettingsStore& store_;
  std::optional<EditorPreset> builtIn_;
};

}  // namespace pictova
