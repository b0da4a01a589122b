// The preset pop-up as state: which preset is selected, how edits follow into it, saving and
// deleting.

#include <gtest/gtest.h>

#include "editor/EditorPreparation.h"
#include "editor/EditorRenderSettings.h"
#include "editor/PresetSelection.h"
#include "foundation/SettingsDefaults.h"
#include "foundation/SettingsStore.h"
#include "image/EditorImageState.h"
#include "style/EditorPresetManager.h"
#include "support/TestEnvironment.h"

namespace pictova::testing {
namespace {

class PresetSelectionTest : public ::testing::Test {
 protected:
  PresetSelectionTest() {
    registerDefaults(store, DefaultFolders{home.home() / "Archives", home.home()});
    selection.preparedWith(preparation.prepareForNewImage().presetName);
  }

  // The user moves the padding slider: stored, read, then the pop-up follows.
  void editPadding(double padding) {
    store.set("settings.padding", padding);
    settings.readControls(store, image);
    selection.syncAfterChange(false, false);
  }

  ScopedHome home;
  SettingsStore store{home.configHome() / "settings.json"};
  EditorPresetManager presets{store};
  EditorImageState image;
  EditorRenderSettings settings;
  EditorPreparation preparation{store, presets, settings, image};
  PresetSelection selection{store, presets, preparation, settings};
};

TEST_F(PresetSelectionTest, AnEditOnTheBuiltInPresetIsSavedAsANewPresetWhichThenFollowsEdits) {
  bool balanceChanged = true;
  ASSERT_TRUE(selection.choose("Default Preset", &balanceChanged));
  settings.readControls(store, image);
  EXPECT_FALSE(selection.deleteVisible());
  selection.syncAfterChange(false, false);
  EXPECT_EQ(selection.selectedTitle(), "Default Preset") << "the built-in look, unchanged";

  editPadding(60);
  EXPECT_EQ(selection.selectedTitle(), PresetSelection::kNewPreset);
  EXPECT_TRUE(selection.saveVisible());
  EXPECT_EQ(presets.builtInPreset().padding, 100) << "the built-in preset never changes";

  EXPECT_FALSE(selection.save("")) << "a preset needs a name";
  ASSERT_TRUE(selection.save("Slides"));
  EXPECT_EQ(selection.selectedTitle(), "Slides");
  EXPECT_FALSE(selection.saveVisible());
  EXPECT_TRUE(selection.deleteVisible());
  EXPECT_EQ(store.readString("settings.last-used-preset", ""), "Slides");
  EXPECT_EQ(presets.find("Slides")->padding, 60);
  EXPECT_FALSE(selection.save("Again")) << "only the unsaved look is saved";

  // Later edits are written into the selected preset; a switched-off inset keeps the stored one.
  store.setMany({{"settings.inset", 44.0}, {"settings.padding", 72.0}});
  image.insetEnabled = false;
  settings.readControls(store, image);
  selection.syncAfterChange(true, false);
  EXPECT_EQ(presets.find("Slides")->padding, 72);
  EXPECT_EQ(presets.find("Slides")->inset, 20);
  const auto titles = selection.titles();
  EXPECT_EQ(titles, (std::vector<std::string>{"Your Preset", "Slides", "", "Default Preset", "New Preset..."}));

  // A look saved while the inset is off has no inset, so applying it does not switch one on.
  selection.choose(PresetSelection::kNewPreset, &balanceChanged);
  ASSERT_TRUE(selection.save("Plain", true));
  EXPECT_EQ(presets.find("Plain")->inset, 0);
  ASSERT_TRUE(selection.choose("Plain", &balanceChanged));
  EXPECT_FALSE(image.insetEnabled);
}

TEST_F(PresetSelectionTest, DeletingAppliesTheBuiltInPresetAndAGoneNameCannotBeChosen) {
  editPadding(150);  // "Your Preset" is selected after preparation and follows the edit
  EXPECT_EQ(presets.find("Your Preset")->padding, 150);
  EXPECT_TRUE(selection.deleteVisible());

  bool balanceChanged = true;
  ASSERT_TRUE(selection.deleteSelected(&balanceChanged));
  EXPECT_FALSE(presets.find("Your Preset"));
  EXPECT_EQ(selection.selectedTitle(), "Default Preset");
  EXPECT_FALSE(selection.deleteVisible());
  EXPECT_EQ(store.readString("settings.last-used-preset", ""), "Default Preset");
  EXPECT_EQ(store.readDouble("settings.padding", 0), 100.0) << "the built-in preset is applied";
  EXPECT_FALSE(selection.deleteSelected(nullptr)) << "the built-in preset cannot be deleted";

  EXPECT_FALSE(selection.choose("Your Preset", nullptr));
  EXPECT_EQ(selection.selectedTitle(), "Default Preset");
}

}  // namespace
}  // namespace pictova::testing
