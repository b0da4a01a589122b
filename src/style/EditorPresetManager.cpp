/*
 * Keeps the preset list as one value in the settings store. Nothing is cached between calls: each
 * change reads the whole list, edits it in memory and writes it all back through write(), which
 * carries along what could not be read. A value that is unreadable as a whole shows as an empty
 * list, and is copied to a file beside the settings before the first change replaces it.
 */
#include "style/EditorPresetManager.h"

#include <algorithm>
#include <chrono>

#include "foundation/AtomicFile.h"
#include "foundation/Log.h"
#include "foundation/SettingsFile.h"
#include "foundation/SettingsStore.h"

namespace pictova {

// The list as stored: the presets and unreadable elements, or, when the stored value cannot be
// read at all, its bytes, to be kept aside before anything replaces them.
struct EditorPresetManager::Stored {
  PresetList list;
  std::optional<std::string> unreadableValue;
};

// Since each load reads the store again, the same fault would be logged every time; the set of
// texts already reported limits it to once per manager.
void EditorPresetManager::report(const std::string& problem) const {
  if (reported_.insert(problem).second) PLOG_ERROR("{}", problem);
}

// No stored value gives an empty list without a report. Otherwise at most one of the two members
// is filled: the list when decoding works, the raw value when it does not.
EditorPresetManager::Stored EditorPresetManager::read() const {
  Stored stored;
  const auto value = store_.value(kStorageKey);
  if (!value) return stored;
  if (const auto* data = std::get_if<SettingsData>(&*value)) {
    const std::string text(data->bytes.begin(), data->bytes.end());
    if (auto list = decodePresets(text)) {
      stored.list = std::move(*list);
      for (const auto& kept : stored.list.unreadable) {
        report("a saved preset cannot be read (" + kept.reason + "); it is left out of the list and kept as stored: " +
               kept.json);
      }
      return stored;
    }
    stored.unreadableValue = text;
  } else {
    // Not binary data: keep the value, with its type, in the settings file's own form.
    stored.unreadableValue = settings_file::serialize(SettingsContents{{{kStorageKey, *value}}, {}});
  }
  report("the saved presets cannot be read; the list is empty until they are replaced");
  return stored;
}

void EditorPresetManager::write(const Stored& stored) {
  // Runs before the store is touched, so the old value is on disk before it is overwritten.
  if (stored.unreadableValue) {
    const auto folder = store_.file().parent_path();
    auto aside = folder / "presets.corrupt";
    std::error_code ec;
    if (std::filesystem::exists(aside, ec)) {
      // An earlier copy is not replaced: the new one gets the time in seconds in its name, such as
      // presets-1000.corrupt.
      const auto stamp = std::chrono::duration_cast<std::chrono::seconds>(
                             std::chrono::system_clock::now().time_since_epoch())
                             .count();
      aside = folder / ("presets-" + std::to_string(stamp) + ".corrupt");
    }
    std::string error;
    std::filesystem::create_directories(folder, ec);
    if (!writeFileAtomically(aside, *stored.unreadableValue, 0600, &error)) {
      PLOG_ERROR("the saved presets cannot be read nor kept aside ({}); they are left as they are and the change "
                 "is not saved",
                 error);
      // Leaving here skips the store, so the change is given up in order to keep the old value.
      return;
    }
    PLOG_ERROR("the saved presets cannot be read; they were kept as {} and are replaced", aside.string());
  }
  const std::string text = encodePresets(stored.list.presets, stored.list.unreadable);
  store_.set(kStorageKey, SettingsData{std::vector<std::uint8_t>(text.begin(), text.end())});
}

std::vector<EditorPreset> EditorPresetManager::load() const { return read().list.presets; }

void EditorPresetManager::add(const EditorPreset& preset) {
  Stored stored = read();
  stored.list.presets.push_back(preset);
  write(stored);
}

// Replaces the first preset of that name in place, so its position holds. An unknown name writes
// nothing. The keep flags carry over the stored inset or corner radius in place of the given one.
void EditorPresetManager::update(const EditorPreset& preset, bool keepInset, bool keepCornerRadius) {
  Stored stored = read();
  auto& presets = stored.list.presets;
  auto found = std::find_if(presets.begin(), presets.end(), [&](const auto& p) { return p.name == preset.name; });
  if (found == presets.end()) return;
  EditorPreset replacement = preset;
  if (keepInset) replacement.inset = found->inset;
  if (keepCornerRadius) replacement.borderRadius = found->borderRadius;
  *found = std::move(replacement);
  write(stored);
}

// Adds only when the name is not yet taken, so repeated calls leave an existing one unchanged.
void EditorPresetManager::ensureYourPreset(const EditorPreset& preset) {
  Stored stored = read();
  auto& presets = stored.list.presets;
  if (std::any_of(presets.begin(), presets.end(), [](const auto& p) { return p.name == kYourPresetName; })) return;
  EditorPreset named = preset;
  named.name = kYourPresetName;
  presets.push_back(std::move(named));
  write(stored);
}

// Removes each preset of that name, and writes the list even when none matched.
void EditorPresetManager::remove(const std::string& name) {
  Stored stored = read();
  std::erase_if(stored.list.presets, [&](const auto& p) { return p.name == name; });
  write(stored);
}

std::optional<EditorPreset> EditorPresetManager::find(const std::string& name) const {
  for (auto& preset : load())
    if (preset.name == name) return preset;
  return std::nullopt;
}

// Built on first use and then held, so the returned reference stays usable and the setting is not
// read again while it is held.
const EditorPreset& EditorPresetManager::builtInPreset() {
  if (!builtIn_) builtIn_ = builtInDefaultPreset(store_.readString("settings.custom-background-path", ""));
  return *builtIn_;
}

}  // namespace pictova
