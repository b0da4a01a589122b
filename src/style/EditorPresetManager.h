#pragma once

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "style/EditorPreset.h"

namespace pictova {

class SettingsStore;

// The stored presets, kept as one JSON array under "presetsStorageKey". Every operation reads
// the list afresh, so editors see each other's changes.
//
// What cannot be read is never lost: a preset that cannot be read is left out of the list but
// written back unchanged by every save; a stored value that cannot be read at all is copied to
// a ".corrupt" file beside the settings file before the first save replaces it. Both are logged.
class EditorPresetManager {
 public:
  static constexpr const char* kStorageKey = "presetsStorageKey";

  explicit EditorPresetManager(SettingsStore& store) : store_(store) {}

  // The stored presets that can be read; empty when there are none.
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
  struct Stored;
  Stored read() const;
  void write(const Stored& stored);
  // Logs a problem once for the life of this manager: the list is read after every edit.
  void report(const std::string& problem) const;

  SettingsStore& store_;
  std::optional<EditorPreset> builtIn_;
  mutable std::set<std::string> reported_;
};

}  // namespace pictova
