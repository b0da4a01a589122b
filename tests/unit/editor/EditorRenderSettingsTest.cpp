// The render settings read from the store, and what the page is given from them.

#include <chrono>

#include <gtest/gtest.h>

#include "editor/EditorRenderSettings.h"
#include "foundation/SettingsStore.h"
#include "image/EditorImageState.h"
#include "support/TestEnvironment.h"

namespace pictova::testing {
namespace {

// Checks how stored settings, the image's own state and values typed in the window are combined
// into the properties used for drawing. Several tests fill the store, the image and the watermark
// text first and then call readControls, because the properties reflect what those held at the
// time of the call. The canvas test writes the properties directly, and the page defaults go
// through loadLocalDefaults and annotationDefaultsPayload instead. The last test turns image and
// settings together into a render context. The fixture is built anew for each test, so changed
// members do not carry over.
class EditorRenderSettingsTest : public ::testing::Test {
 protected:
  // Has to stand before the store: members are built in this order, and the store's path is made
  // from it.
  ScopedHome home;
  SettingsStore store{home.configHome() / "settings.json"};
  EditorImageState image;
  EditorRenderSettings settings;
};

TEST_F(EditorRenderSettingsTest, ControlsAreReadFromTheStoreWithTheImagesFrameAnalysis) {
  // Numbers go in as doubles and come out whole: 64.7 is cut to 64, not rounded to 65.
  store.setMany({{"settings.padding", 64.7},
                 {"settings.inset", 12.0},
                 {"settings.border-radius", 30.0},
                 {"settings.shadow", 40.0},
                 {"settings.tilt-x", 3.0},
                 {"settings.tilt-y", 27.0},
                 {"settings.show-watermark", false},
                 {"settings.background-id", std::string("cool")},
                 {"settings.ratio", std::string("4:3")},
                 {"settings.auto-redact", false},
                 {"settings.inset-balance", false}});
  // The stored inset is still read as 12, but the image decides whether it counts, so
  // effectiveInset() gives 0.
  image.insetEnabled = false;
  image.borderColor = "#123456";
  settings.watermarkFieldText = "Shot";
  settings.readControls(store, image);
  const auto& p = settings.properties;
  EXPECT_EQ(p.paddingValue, 64);
  EXPECT_EQ(p.insetValue, 12);
  EXPECT_EQ(p.effectiveInset(), 0) << "the inset is off for this image";
  EXPECT_EQ(p.borderRadiusValue, 30);
  EXPECT_EQ(p.shadowValue, 40);
  EXPECT_EQ(p.tiltXValue, 15) << "the tilt is fixed at no rotation";
  EXPECT_EQ(p.tiltYValue, 15);
  EXPECT_EQ(p.watermarkText, "Shot");
  // The text stays in the properties; shownWatermark() is what takes the switch into account.
  EXPECT_EQ(settings.shownWatermark(), "") << "switched off";
  EXPECT_EQ(p.backgroundID, "cool");
  EXPECT_EQ(p.ratioValue, "4:3");
  EXPECT_EQ(p.borderColor, "#123456");
  EXPECT_FALSE(settings.autoRedactEnabled);
  EXPECT_FALSE(settings.insetBalanceValue);
}

TEST_F(EditorRenderSettingsTest, AWindowShotKeepsTheWindowRadiusAndTheWatermarkDateIsTheCaptures) {
  store.set("settings.border-radius", 30.0);
  image.useWindowBorder = true;
  settings.watermarkFieldText = "{date:yyyy}";
  // 400 days after the start of 1970 is early February 1971. That is far enough from New Year for
  // the year to be the same in every time zone.
  settings.captureDate = std::chrono::system_clock::from_time_t(0) + std::chrono::hours(24 * 400);
  settings.readControls(store, image);
  // The window border wins over the radius of 30 in the store.
  EXPECT_EQ(settings.properties.borderRadiusValue, WINDOW_BORDER_RADIUS);
  EXPECT_EQ(settings.shownWatermark(), "1971");
}

TEST_F(EditorRenderSettingsTest, TheCanvasUsesTheInsetAsDrawnAndTheWatermarkAsShown) {
  struct Case {
    const char* name;
    bool insetEnabled;
    bool watermark;
    double width, height;
  };
  // Padding and inset count on both sides, so 40 adds 80 and 20 adds 40 to each dimension. A shown
  // watermark adds 25 to the height only: 500 + 80 + 40 + 25 = 645.
  const Case cases[] = {
      {"inset on, watermark shown", true, true, 1000 + 80 + 40, 500 + 80 + 40 + 25},
      {"inset off", false, true, 1000 + 80, 500 + 80 + 25},
      {"watermark hidden", true, false, 1000 + 80 + 40, 500 + 80 + 40},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // All five properties are set again in each round because the settings object is shared by the
    // cases.
    settings.properties.paddingValue = 40;
    settings.properties.insetValue = 20;
    settings.properties.insetEnabled = c.insetEnabled;
    settings.properties.isWatermarkEnabled = c.watermark;
    settings.properties.watermarkText = "Pictova";
    const ImageSize size = settings.imageSize(1000, 500);
    EXPECT_DOUBLE_EQ(size.bgWidth, c.width);
    EXPECT_DOUBLE_EQ(size.bgHeight, c.height);
  }
}

TEST_F(EditorRenderSettingsTest, PageDefaultsPreferTheWindowsWorkingValues) {
  store.set("settings.annotation.arrow-color", std::string("#00ff00"));
  store.set("settings.redact-color", std::string("#111111"));
  settings.loadLocalDefaults(store);
  // With no working color left for shapes, the payload falls back to the control color. That key
  // is stored only after loadLocalDefaults has run, so the fallback must be read when the payload
  // is built.
  settings.localAnnotationColors.erase("shape");
  settings.localAnnotationColors["text"] = "#abcdef";
  // Size and weight are changed in the window's copy and not in the store, yet the payload reports
  // them.
  settings.localTextDefaultSize = 48;
  settings.localArrowDefaultWeight = "large";
  store.set("settings.control-color", std::string("#0000ff"));
  const auto payload = settings.annotationDefaultsPayload(store);
  EXPECT_EQ(payload["annotationDefaults"],
            (nlohmann::json{{"text", "#abcdef"}, {"arrow", "#00ff00"}, {"shape", "#0000ff"}, {"redact", "#111111"}}));
  EXPECT_EQ(payload["textDefaults"], (nlohmann::json{{"size", 48}}));
  EXPECT_EQ(payload["redactDefaults"], (nlohmann::json{{"mode", "pixelate"}}));
  EXPECT_EQ(payload["arrowDefaults"], (nlohmann::json{{"style", "normal"}, {"weight", "large"}}));
}

TEST_F(EditorRenderSettingsTest, TheRenderContextTellsHowTheImageWasDerivedAndStyled) {
  EXPECT_FALSE(settings.renderContext(image)) << "no image";
  auto decoded = std::make_shared<DecodedImage>();
  decoded->pointWidth = 10;
  decoded->pointHeight = 10;
  image.originalImage = image.currentImage = decoded;
  image.borderColor = "#f0f0f0";
  // The values are left, right, top, bottom, which is why the top comes out as 3 and the right as
  // 2 below.
  image.edgeInsetsValue = EdgeInsets{1, 2, 3, 4};
  settings.watermarkFieldText = "W";
  // Called after the border color and watermark text are set; both have to be in the properties
  // before the context is built.
  settings.readControls(store, image);

  struct Case {
    EditorInputSnapshot input;
    nlohmann::json expected;
  };
  const Case cases[] = {
      {EditorInputSnapshot::raw(), {{"raw", nlohmann::json::object()}}},
      {EditorInputSnapshot::crop({1, 2, 30, 40}),
       {{"crop", {{"pixelRect", {{"x", 1.0}, {"y", 2.0}, {"width", 30.0}, {"height", 40.0}}}}}}},
  };
  // Only the input snapshot changes between the rounds, so the style part is expected to be the
  // same each time.
  for (const auto& c : cases) {
    image.activeEditorInputSnapshot = c.input;
    const auto context = settings.renderContext(image);
    ASSERT_TRUE(context);
    EXPECT_EQ(context->editorInput, c.expected);
    EXPECT_FALSE(context->artifactFile);
    const auto& rs = context->renderSettings;
    EXPECT_EQ(rs["preset"]["padding"], settings.properties.paddingValue);
    EXPECT_EQ(rs["preset"]["watermark"], "W");
    EXPECT_EQ(rs["tiltX"], 15);
    EXPECT_EQ(rs["resolvedWatermark"], settings.shownWatermark());
    EXPECT_EQ(rs["borderColor"], "#f0f0f0");
    // x = left, y = top, width = right, height = bottom.
    EXPECT_EQ(rs["edgeInsets"], (nlohmann::json{{"x", 1.0}, {"y", 3.0}, {"width", 2.0}, {"height", 4.0}}));
  }
}

}  // namespace
}  // namespace pictova::testing
