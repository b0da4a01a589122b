/*
 * Checks the table of switches in the preferences window against the settings store and the text
 * detector. The table is walked for unique names and keys, then compared with the detector's
 * rules, and finally each switch is written and read back. Names find widgets, while keys tie a
 * switch to its stored setting, to a detection rule and to the switch it depends on.
 */
#include <gtest/gtest.h>

#include <set>

#include "foundation/SettingsDefaults.h"
#include "foundation/SettingsStore.h"
#include "support/TestEnvironment.h"
#include "text/TextDetection.h"
#include "ui/preferences/PreferenceToggles.h"

namespace pictova {
namespace {

class PreferenceTogglesTest : public ::testing::Test {
 protected:
  testing::ScopedHome home;
  SettingsStore store{home.configHome() / "pictova" / "settings.json"};
};

TEST_F(PreferenceTogglesTest, EachSwitchHasAWidgetNameAndASettingOfItsOwn) {
  std::set<std::string_view> names;
  std::set<std::string_view> keys;
  for (const auto& toggle : preferenceToggles()) {
    // insert().second is false for a duplicate, so two switches sharing a name or a key fail here.
    EXPECT_TRUE(names.insert(toggle.name).second) << toggle.name;
    EXPECT_TRUE(keys.insert(toggle.key).second) << toggle.key;
    EXPECT_FALSE(toggle.label.empty()) << toggle.name;
    EXPECT_FALSE(toggle.tooltip.empty()) << toggle.name;
    // Compares addresses: the lookup must return the table's own entry, not a copy, so the table
    // has to outlive the call.
    EXPECT_EQ(findPreferenceToggle(toggle.name), &toggle);
    if (!toggle.dependsOn.empty()) {
      bool found = false;
      // dependsOn holds the setting key of the parent switch, not its widget name.
      for (const auto& other : preferenceToggles()) found = found || other.key == toggle.dependsOn;
      EXPECT_TRUE(found) << toggle.name << " depends on a switch that is not in the window";
    }
  }
  EXPECT_EQ(findPreferenceToggle("no-such-switch"), nullptr);
}

// The redaction rules in the window show what the detector will do: the same keys, and a missing
// setting shows as the detector reads it.
TEST_F(PreferenceTogglesTest, RuleSwitchesShowWhatTheDetectorReads) {
  std::set<std::string_view> ruleKeys;
  for (const auto& rule : detectionRules()) ruleKeys.insert(rule.settingKey);
  std::set<std::string_view> shown;
  for (const auto& toggle : preferenceToggles()) {
    // Switches that hang on the auto-redact setting are the rule switches; their keys must equal
    // the detector's set exactly, with none extra or absent.
    if (toggle.dependsOn == "settings.auto-redact") shown.insert(toggle.key);
  }
  EXPECT_EQ(shown, ruleKeys);

  auto check = [&](const char* what) {
    SCOPED_TRACE(what);
    // Read anew on each call, because the store changes between the checks below.
    const DetectionRuleSwitches read = readDetectionRuleSwitches(store);
    for (const auto& rule : detectionRules()) {
      const auto* toggle = [&]() -> const PreferenceToggle* {
        for (const auto& t : preferenceToggles()) {
          if (t.key == rule.settingKey) return &t;
        }
        return nullptr;
      }();
      // A failed ASSERT leaves only this lambda, so the later checks still run.
      ASSERT_TRUE(toggle);
      EXPECT_EQ(toggle->read(store), read.isOn(rule.rule)) << rule.settingKey;
    }
  };
  check("nothing stored");
  registerDefaults(store, {home.home() / "Archives", home.home() / "Desktop"});
  check("registered defaults");
  findPreferenceToggle("redact-credit-cards")->write(store, true);
  findPreferenceToggle("redact-emails")->write(store, false);
  check("switched by the window");
}

TEST_F(PreferenceTogglesTest, SwitchWritesItsBooleanAndReadsItBack) {
  registerDefaults(store, {home.home() / "Archives", home.home() / "Desktop"});
  for (const auto& toggle : preferenceToggles()) {
    SCOPED_TRACE(toggle.name);
    const std::string key(toggle.key);
    // A default of another type would change type on the first click; a switch without a
    // registered default is accepted.
    if (auto stored = store.value(key)) {
      EXPECT_EQ(typeOf(*stored), SettingsType::Boolean) << "registered with another type";
    }
    for (bool on : {true, false}) {
      toggle.write(store, on);
      EXPECT_EQ(store.value(key), SettingsValue(on));
      EXPECT_EQ(toggle.read(store), on);
    }
  }
}

}  // namespace
}  // namespace pictova
