// Preparing an editor for a new image: "Your Preset", the last used preset, applying a preset.

#include <gtest/gtest.h>

#include "editor/EditorPreparation.h"
#include "editor/EditorRenderSettings.h"
#include "foundation/SettingsDefaults.h"
#include "foundation/SettingsStore.h"
#include "image/EditorImageState.h"
#include "style/EditorPresetManager.h"
#include "support/TestEnvironment.h"

namespace pictova::testing {
namespace {

// Checks how a look travels between the settings store, the preset list and the live editor state.
// prepareForNewImage chooses a preset by its stored name and applies it, applyPreset writes one
// preset into the store, the render settings and the image, and applyRenderSettings does the same
// from recorded JSON. The fixture's objects share one store and one image, so a change made
// through one is seen by the others.
class EditorPreparationTest : public ::testing::Test {
 protected:
  // Both default folders lie inside the scoped home, so the tests do not point at the user's own
  // folders.
  EditorPreparationTest() { registerDefaults(store, DefaultFolders{home.home() / "Archives", home.home()}); }

  EditorPreset stored(const std::string& name, int padding) {
    // Starts from the built-in preset, so only the name and padding tell the stored presets apart.
    EditorPreset preset = presets.builtInPreset();
    preset.name = name;
    preset.padding = padding;
    return preset;
  }

  ScopedHome home;
  SettingsStore store{home.configHome() / "settings.json"};
  EditorPresetManager presets{store};
  EditorImageState image;
  EditorRenderSettings settings;
  EditorPreparation preparation{store, presets, settings, image};
};

TEST_F(EditorPreparationTest, AFreshStoreGetsYourPresetFromTheCurrentLookAndSelectsIt) {
  // The built-in preset has a padding of 100, so finding 77 shows that the new preset was made
  // from the store.
  store.set("settings.padding", 77.0);
  const auto outcome = preparation.prepareForNewImage();
  EXPECT_EQ(outcome.presetName, "Your Preset");
  const auto list = presets.load();
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].name, "Your Preset");
  EXPECT_EQ(list[0].padding, 77);
  EXPECT_EQ(store.readString("settings.last-used-preset", ""), "Your Preset");
  EXPECT_EQ(settings.properties.paddingValue, 77);
  // Preparing again adds nothing.
  preparation.prepareForNewImage();
  EXPECT_EQ(presets.load().size(), 1u);
}

TEST_F(EditorPreparationTest, TheLastUsedPresetIsApplied) {
  struct Case {
    const char* name;
    std::optional<std::string> lastUsed;
    std::string selected;
    int padding;
  };
  // The paddings 140, 20 and 100 all differ, so the padding alone shows which preset was applied.
  const Case cases[] = {
      {"a stored preset", std::string("Wide"), "Wide", 140},
      {"the built-in name means Your Preset", std::string("Default Preset"), "Your Preset", 20},
      {"a preset deleted since: the built-in one", std::string("Gone"), "Default Preset", 100},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Rebuilds the list each round without duplicates. In the first round neither name exists yet,
    // so removing a missing preset must do no harm.
    presets.remove("Wide");
    presets.remove("Your Preset");
    presets.add(stored("Your Preset", 20));
    presets.add(stored("Wide", 140));
    if (c.lastUsed) store.set("settings.last-used-preset", *c.lastUsed);
    const auto outcome = preparation.prepareForNewImage();
    EXPECT_EQ(outcome.presetName, c.selected);
    EXPECT_EQ(store.readDouble("settings.padding", 0), c.padding);
    EXPECT_EQ(settings.properties.paddingValue, c.padding);
  }
}

TEST_F(EditorPreparationTest, ApplyingAPresetStoresItsLookAndNormalisesItsDefaults) {
  EditorPreset preset = stored("P", 30);
  preset.watermark = "Mine";
  preset.backgroundID = "cool";
  preset.ratio = "16:9";
  preset.isWatermarkEnabled = false;
  // Three values are left out and two are set to names the editor does not keep. Each must end as
  // a usable default: white, the control colour, size 32, "pixelate" and "normal".
  preset.bgPlain.reset();
  preset.textColor.reset();
  preset.textSize.reset();
  preset.redactMode = "blur";
  preset.arrowStyle = "sideways";
  // Set to the opposite of the stored switch, because applyPreset returns whether the balance
  // changed. The second call finds it already stored and returns false.
  preset.isBalanceEnabled = !store.readBool("settings.inset-balance", true);
  store.set("settings.control-color", std::string("#00ff00"));
  image.insetEnabled = false;

  EXPECT_TRUE(preparation.applyPreset(preset)) << "the balance switch changed";
  EXPECT_EQ(settings.watermarkFieldText, "Mine");
  EXPECT_EQ(store.readString("settings.background-id", ""), "cool");
  EXPECT_EQ(store.readString("settings.ratio", ""), "16:9");
  EXPECT_FALSE(store.readBool("settings.show-watermark", true));
  EXPECT_EQ(store.readString("settings.bg-color.plain", ""), "#ffffff");
  EXPECT_EQ(settings.localAnnotationColors["text"], "#00ff00") << "falls back to the control colour";
  EXPECT_EQ(settings.localTextDefaultSize, 32);
  EXPECT_EQ(settings.localRedactDefaultMode, "pixelate");
  EXPECT_EQ(settings.localArrowDefaultStyle, "normal");
  EXPECT_TRUE(image.insetEnabled) << "a preset with an inset turns the inset on";
  EXPECT_FALSE(preparation.applyPreset(preset)) << "the same balance again";
}

TEST_F(EditorPreparationTest, AReopenedLookComesBackFromItsRenderSettings) {
  // The look an editor had when it closed, as it records it.
  image.currentImage = std::make_shared<DecodedImage>();
  image.activeEditorInputSnapshot = EditorInputSnapshot::raw();
  store.set("settings.padding", 36.0);
  store.set("settings.background-id", std::string("transparent"));
  preparation.prepareForNewImage();
  // The image fields are set after the preparation, since applying a preset can turn the inset
  // back on.
  image.insetEnabled = false;
  image.borderColor = "#112233";
  image.edgeInsetsValue = EdgeInsets{1, 2, 3, 4};
  image.useWindowBorder = true;
  // Copies the store's values into the settings, which renderSettingsJSON then records along with
  // the image's fields.
  settings.readControls(store, image);
  const auto recorded = settings.renderSettingsJSON(image);
  ASSERT_TRUE(recorded.is_object());

  // Today's look is another one.
  store.set("settings.padding", 90.0);
  store.set("settings.background-id", std::string("rain"));
  // Back to defaults, so the border, insets and window border checked below can come only from the
  // recorded settings.
  image = EditorImageState{};
  settings.readControls(store, image);

  ASSERT_TRUE(preparation.applyRenderSettings(recorded));
  EXPECT_EQ(store.readDouble("settings.padding", 0), 36.0);
  EXPECT_EQ(store.readString("settings.background-id", ""), "transparent");
  EXPECT_EQ(settings.properties.paddingValue, 36);
  EXPECT_FALSE(image.insetEnabled);
  EXPECT_EQ(image.borderColor, "#112233");
  EXPECT_EQ(image.edgeInsetsValue, (EdgeInsets{1, 2, 3, 4}));
  EXPECT_TRUE(image.useWindowBorder);
  EXPECT_EQ(settings.renderSettingsJSON(image), recorded) << "the same look records the same settings";

  // A custom background whose file has gone: the plain one, and nothing else is lost.
  auto custom = recorded;
  custom["preset"]["backgroundID"] = "custom";
  custom["preset"]["bgOption"] = "file";
  custom["preset"]["customBackgroundPath"] = (home.home() / "gone.png").string();
  // A different background is stored first, so "transparent" afterwards must come from the
  // fallback and not from the earlier call.
  store.set("settings.background-id", std::string("rain"));
  ASSERT_TRUE(preparation.applyRenderSettings(custom));
  EXPECT_EQ(store.readString("settings.background-id", ""), "transparent");
  EXPECT_EQ(store.readDouble("settings.padding", 0), 36.0);
  // A custom colour needs no file.
  custom["preset"]["bgOption"] = "plain";
  // The path still names the missing file, but with "plain" it is not consulted and the custom
  // background stays.
  ASSERT_TRUE(preparation.applyRenderSettings(custom));
  EXPECT_EQ(store.readString("settings.background-id", ""), "custom");

  // Settings that cannot be read change nothing.
  store.set("settings.padding", 50.0);
  EXPECT_FALSE(preparation.applyRenderSettings({{"tiltX", 15}}));
  EXPECT_FALSE(preparation.applyRenderSettings({{"preset", "not a preset"}}));
  EXPECT_EQ(store.readDouble("settings.padding", 0), 50.0);
}

}  // namespace
}  // namespace pictova::testing
