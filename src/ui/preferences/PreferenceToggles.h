#pragma once

#include <string_view>
#include <vector>

namespace pictova {

class SettingsStore;

// Where a switch sits in the preferences window.
enum class PreferenceGroup { general, capture, files, redaction };

// One check box of the preferences window and the boolean setting it stands for.
struct PreferenceToggle {
  std::string_view name;     // widget name, "sounds-on"
  std::string_view label;    // the check box's text
  std::string_view key;      // "settings.sounds-on"
  bool fallback;             // what the program reads when the key is missing
  std::string_view tooltip;  // shown when the pointer rests on it
  PreferenceGroup group;
  std::string_view dependsOn;  // a switch that must be on for this one to matter, or ""

  bool read(const SettingsStore& store) const;
  void write(SettingsStore& store, bool on) const;
};

// Every switch of the preferences window, in the order shown. The automatic-redaction rules come
// from the text detector's own list, so a switch always names a rule the detector knows.
const std::vector<PreferenceToggle>& preferenceToggles();
// The switch of that widget name, or nullptr.
const PreferenceToggle* findPreferenceToggle(std::string_view name);

}  // namespace pictova
