// The annotation tools' native side: the notice before the first tool, the toggles following the
// page, and each working default stored, kept for the window and sent to the page and to the
// selected annotation.

#include <gtest/gtest.h>

#include "SessionFixture.h"
#include "editor/AnnotationTools.h"
#include "editor/EditorRenderSettings.h"
#include "foundation/SettingsDefaults.h"
#include "foundation/SettingsStore.h"

namespace pictova::testing {
namespace {

// Keeps the last value of each kind the tools pushed to the view and counts the one-off messages,
// so a test can tell a repeated notice from a single one.
class RecordingToolsView final : public AnnotationToolsView {
 public:
  void showActiveTool(std::optional<AnnotationColorType> tool) override { activeTool = tool; }
  void showToolbarColor(const std::string& color) override { toolbarColor = color; }
  void showAnnotationInspector(const AnnotationInspectorState& state) override { inspector = state; }
  void presentBetaMessage() override { ++betaMessages; }
  void showTips() override { ++tips; }

  // Empty means that no toggle is on.
  std::optional<AnnotationColorType> activeTool;
  std::string toolbarColor;
  AnnotationInspectorState inspector;
  int betaMessages = 0;
  int tips = 0;
};

// Wires real tools, settings store and render settings to the page and session of SessionTest.
// Tests act as the user by calling tools directly, or as the page through pageEvent.
class AnnotationToolsTest : public SessionTest {
 protected:
  AnnotationToolsTest() {
    // The defaults must be registered before loadLocalDefaults reads the store to fill the
    // window's own copy.
    registerDefaults(store, DefaultFolders{home.home() / "Archives", home.home()});
    settings.loadLocalDefaults(store);
    startCapture();
    tools.setView(&view);
    // Forget whatever the setup sent, so tests can compare the complete list of scripts.
    page.scripts.clear();
    page.discards = 0;
  }

  // The page's event, then what the editor's hooks do with it.
  void pageEvent(const std::string& name, const nlohmann::json& payload) {
    // The session must take the event first, because refresh afterwards shows the state that the
    // event left behind. Only CHANGE_MODE is also passed to modeChanged, and its payload has to be
    // a string.
    send(name, payload);
    if (name == "CHANGE_MODE") tools.modeChanged(payload.get<std::string>());
    tools.refresh();
  }
  void select(const std::string& id, const std::string& type, nlohmann::json extra = nlohmann::json::object()) {
    // extra is a copy, so adding the identifier and type does not touch the caller's object, and
    // the two arguments win over equal keys in it.
    extra["id"] = id;
    extra["type"] = type;
    pageEvent("ANNOTATION_SELECTED", extra);
  }

  SettingsStore store{home.configHome() / "settings.json"};
  EditorRenderSettings settings;
  int presetRefreshes = 0;
  // Declared after the store, the settings and the counter because it is built from references to
  // them. The callback counts how often the tools ask for the presets to be refreshed.
  AnnotationTools tools{{store, settings, page, session, [this] { ++presetRefreshes; }}};
  RecordingToolsView view;
};

TEST_F(AnnotationToolsTest, TheFirstToolWaitsForTheNoticeThenStartsInThePage) {
  tools.startTool(AnnotationColorType::Text);
  EXPECT_EQ(view.betaMessages, 1);
  EXPECT_TRUE(page.scripts.empty()) << "no tool starts before the notice is confirmed";
  EXPECT_EQ(view.activeTool, std::nullopt);

  tools.betaConfirmed();
  EXPECT_EQ(view.tips, 1);
  // The fallback is false, so true can only come from the store: the confirmation is remembered
  // there.
  EXPECT_TRUE(store.readBool(AnnotationTools::kBetaEnabledKey, false));

  // The click is made again after the confirmation, and the script list below holds a single text
  // command.
  tools.startTool(AnnotationColorType::Text);
  tools.startTool(AnnotationColorType::Redact);
  EXPECT_EQ(view.betaMessages, 1);
  EXPECT_EQ(page.scripts, (std::vector<std::string>{"ACTIVATE_COMMAND({ addTextActivated: true })",
                                                    "ACTIVATE_COMMAND({ redactActivated: true })"}));
  // The page has sent no CHANGE_MODE yet, so this toggle was set by startTool itself.
  EXPECT_EQ(view.activeTool, AnnotationColorType::Redact) << "the clicked toggle is on at once";
  // A page that fails the command changes nothing more.
  EXPECT_TRUE(page.answer("redactActivated", ScriptResult::failure("ReferenceError")));
  EXPECT_EQ(view.activeTool, AnnotationColorType::Redact);
}

TEST_F(AnnotationToolsTest, TheTogglesAndTheInspectorGroupFollowThePage) {
  // The words become segment indexes for the inspector: "left" is 1 and "large" is 2.
  select("a1", "arrow", {{"color", "#00ff00"}, {"arrowStyle", "left"}, {"arrowWeight", "large"}});
  EXPECT_EQ(view.inspector.group, AnnotationColorType::Arrow);
  EXPECT_EQ(view.toolbarColor, "#00ff00");
  EXPECT_EQ(view.inspector.arrowColor, "#00ff00");
  EXPECT_EQ(view.inspector.arrowStyleIndex, 1);
  EXPECT_EQ(view.inspector.arrowWeightIndex, 2);

  pageEvent("CHANGE_MODE", "free");
  EXPECT_EQ(view.activeTool, std::nullopt);
  EXPECT_EQ(view.inspector.group, AnnotationColorType::Arrow) << "\"free\" keeps the selection";

  pageEvent("CHANGE_MODE", "add-text");
  EXPECT_EQ(view.activeTool, AnnotationColorType::Text);
  // The selection goes when the tool starts, so the inspector switches from the arrow group to the
  // text group, and the toolbar from the arrow's own colour to the text default.
  EXPECT_FALSE(session.pageEvents().selection()) << "a tool clears the selection";
  EXPECT_EQ(view.inspector.group, AnnotationColorType::Text);
  EXPECT_EQ(view.toolbarColor, "#ff0000") << "the text colour when nothing is selected";

  pageEvent("CHANGE_MODE", "free");
  // The same "free" mode kept a group earlier because an arrow was still selected. Now neither a
  // tool nor a selection is left to choose one.
  EXPECT_EQ(view.inspector.group, std::nullopt) << "no group: the ordinary rows show";
}

TEST_F(AnnotationToolsTest, AColourGoesToTheSelectedAnnotationOrTheToolOrNowhere) {
  // Nothing selected and no tool: nothing changes.
  tools.colorChosen("#123456");
  EXPECT_TRUE(page.scripts.empty());
  // The arrow colour is still the default, so a colour chosen without a target is not saved for
  // some fallback type.
  EXPECT_EQ(AnnotationColorDefaults(store).color(AnnotationColorType::Arrow), "#ff0000");
  EXPECT_EQ(presetRefreshes, 0);

  pageEvent("CHANGE_MODE", "add-shape");
  tools.colorChosen("#123456");
  // The command is guarded by its own name, so it does nothing on a page that has not defined the
  // function. With no selection only the default is sent, not an update.
  EXPECT_EQ(page.scripts, (std::vector<std::string>{
                              "window.SET_ANNOTATION_DEFAULT_COLOR && window.SET_ANNOTATION_DEFAULT_COLOR(\"shape\", \"#123456\")"}));
  EXPECT_EQ(store.readString("settings.annotation.shape-color", ""), "#123456");
  EXPECT_EQ(settings.localAnnotationColors["shape"], "#123456");
  EXPECT_EQ(view.inspector.shapeColor, "#123456");
  EXPECT_GE(page.discards, 1) << "the cached snapshot no longer shows the page";

  page.scripts.clear();
  pageEvent("CHANGE_MODE", "free");
  select("r7", "redact", {{"redactMode", "solid"}});
  // Text that is not a colour becomes #FFFFFF and is then treated like any other choice: saved as
  // the redaction default and applied to the selected redaction.
  tools.colorChosen("not a colour");
  EXPECT_EQ(page.scripts,
            (std::vector<std::string>{
                "window.SET_ANNOTATION_DEFAULT_COLOR && window.SET_ANNOTATION_DEFAULT_COLOR(\"redact\", \"#FFFFFF\")",
                "window.UPDATE_ANNOTATION_COLOR && window.UPDATE_ANNOTATION_COLOR(\"r7\", \"#FFFFFF\")"}));
  EXPECT_EQ(store.readString("settings.annotation.redact-color", ""), "#FFFFFF");
  EXPECT_EQ(store.readString("settings.redact-color", ""), "#FFFFFF") << "the redaction colour keeps both keys";
  // The session's own record of the selection is changed too, without waiting for the page to
  // report it.
  EXPECT_EQ(session.pageEvents().selection()->color, "#FFFFFF");
  EXPECT_EQ(view.toolbarColor, "#FFFFFF");
  // The colour row is visible because the selected redaction was reported as solid. Pixelated
  // redactions hide it.
  EXPECT_TRUE(view.inspector.redactColorVisible);
  // One refresh for the shape colour and one for the redaction colour. The first choice had no
  // target and caused none.
  EXPECT_EQ(presetRefreshes, 2);
}

TEST_F(AnnotationToolsTest, TextSizesAreClampedStoredAndSentToTheSelectedText) {
  struct Case {
    std::int64_t requested;
    std::int64_t stored;
  };
  // Sizes are held to 8 through 256, so 300 becomes 256 and 3 becomes 8, while 9 and 128 pass
  // unchanged. Nothing is selected, so each request sends exactly one script, already carrying the
  // clamped size.
  for (const Case& c : {Case{300, 256}, Case{3, 8}, Case{9, 9}, Case{128, 128}}) {
    page.scripts.clear();
    tools.textSizeRequested(c.requested);
    EXPECT_EQ(store.readInteger("settings.annotation.text-size", 0), c.stored) << c.requested;
    EXPECT_EQ(settings.localTextDefaultSize, c.stored);
    EXPECT_EQ(view.inspector.textSize, c.stored);
    EXPECT_EQ(page.scripts, (std::vector<std::string>{"window.SET_TEXT_ANNOTATION_DEFAULT_SIZE && "
                                                      "window.SET_TEXT_ANNOTATION_DEFAULT_SIZE(" +
                                                      std::to_string(c.stored) + ")"}));
  }

  // The quote in the identifier checks that it is escaped when it is placed in a script.
  select("t\"1", "text", {{"fontSize", 40}});
  EXPECT_EQ(view.inspector.textSize, 40) << "the selected text's size, not the default";
  page.scripts.clear();
  tools.textSizeRequested(64);
  // The new default is sent first, then the update for the selected text.
  ASSERT_EQ(page.scripts.size(), 2u);
  EXPECT_EQ(page.scripts[1], "window.UPDATE_TEXT_ANNOTATION_SIZE && window.UPDATE_TEXT_ANNOTATION_SIZE(\"t\\\"1\", 64)")
      << "the identifier arrives as a string literal, quotes escaped";
  EXPECT_EQ(session.pageEvents().selection()->textSize, 64);
}

TEST_F(AnnotationToolsTest, SegmentsBecomeAllowedValuesForTheDefaultAndTheMatchingSelection) {
  struct Case {
    // A pointer to the member function under test, so that three different choosers can share one
    // table.
    void (AnnotationTools::*choose)(int);
    int segment;
    const char* key;
    const char* value;
  };
  // Segments out of range are not ignored but fall back: redaction to "pixelate", arrow style to
  // "normal" and weight to "large". Each such row follows a valid one for the same key, so the
  // stored value has to change again to pass.
  const Case cases[] = {
      {&AnnotationTools::redactModeChosen, 1, "settings.annotation.redact-mode", "solid"},
      {&AnnotationTools::redactModeChosen, 4, "settings.annotation.redact-mode", "pixelate"},
      {&AnnotationTools::arrowStyleChosen, 2, "settings.annotation.arrow-style", "right"},
      {&AnnotationTools::arrowStyleChosen, 7, "settings.annotation.arrow-style", "normal"},
      {&AnnotationTools::arrowWeightChosen, 0, "settings.annotation.arrow-weight", "small"},
      {&AnnotationTools::arrowWeightChosen, 9, "settings.annotation.arrow-weight", "large"},
  };
  for (const Case& c : cases) {
    (tools.*c.choose)(c.segment);
    EXPECT_EQ(store.readString(c.key, ""), c.value) << c.key << " " << c.segment;
  }
  // The window's copies hold the value from the last row for each setting, so reordering the table
  // changes what is expected here.
  EXPECT_EQ(settings.localRedactDefaultMode, "pixelate");
  EXPECT_EQ(settings.localArrowDefaultStyle, "normal");
  EXPECT_EQ(settings.localArrowDefaultWeight, "large");
  EXPECT_FALSE(view.inspector.redactColorVisible) << "no colour row while redactions pixelate";

  // A selected arrow takes the style; a selected redaction does not.
  select("a2", "arrow");
  page.scripts.clear();
  tools.arrowStyleChosen(1);
  // The default goes out first, then the update addressed to the selected arrow.
  EXPECT_EQ(page.scripts, (std::vector<std::string>{
                              "window.SET_ARROW_DEFAULT_STYLE && window.SET_ARROW_DEFAULT_STYLE(\"left\")",
                              "window.UPDATE_ARROW_ANNOTATION_STYLE && window.UPDATE_ARROW_ANNOTATION_STYLE(\"a2\", \"left\")"}));
  EXPECT_EQ(view.inspector.arrowStyleIndex, 1);
  // This replaces the arrow as the selection, so the weight chosen next has no arrow to update.
  select("r2", "redact");
  page.scripts.clear();
  tools.arrowWeightChosen(1);
  EXPECT_EQ(page.scripts.size(), 1u) << "only the default: the selection is not an arrow";
}

TEST_F(AnnotationToolsTest, DefaultsThePageChangedItselfAreStoredAndShown) {
  select("t2", "text", {{"fontSize", 20}});
  // One value ends up in two forms: the fraction is dropped to give 300 for the window, while the
  // store and the selected text get the limit of 256.
  tools.defaultChangedByPage("TEXT_ANNOTATION_DEFAULT_SIZE_CHANGED", {{"fontSize", 300.7}});
  EXPECT_EQ(store.readInteger("settings.annotation.text-size", 0), 256);
  EXPECT_EQ(settings.localTextDefaultSize, 300) << "the window keeps the value as the page sent it";
  EXPECT_EQ(session.pageEvents().selection()->textSize, 256);

  // An unknown mode is replaced by "pixelate" in both the store and the window.
  tools.defaultChangedByPage("REDACT_DEFAULT_MODE_CHANGED", {{"redactMode", "blur"}});
  EXPECT_EQ(store.readString("settings.annotation.redact-mode", ""), "pixelate");
  EXPECT_EQ(settings.localRedactDefaultMode, "pixelate");
  tools.defaultChangedByPage("ARROW_DEFAULT_WEIGHT_CHANGED", {{"arrowWeight", "small"}});
  EXPECT_EQ(settings.localArrowDefaultWeight, "small");
  // Malformed payloads change nothing.
  tools.defaultChangedByPage("ARROW_DEFAULT_STYLE_CHANGED", {{"arrowStyle", 3}});
  tools.defaultChangedByPage("TEXT_ANNOTATION_DEFAULT_SIZE_CHANGED", {{"fontSize", "12"}});
  EXPECT_EQ(settings.localArrowDefaultStyle, "normal");
  EXPECT_EQ(settings.localTextDefaultSize, 300);
  // Size, mode and weight each count once. The two malformed events add nothing.
  EXPECT_EQ(presetRefreshes, 3);
  EXPECT_TRUE(page.scripts.empty()) << "the page already holds what it changed";
}

TEST(GuardedCommandTest, ArgumentsAreLiteralsAndUnencodableTextIsEmpty) {
  // Strings are quoted with inner quotes escaped, and integers are written bare. The slash in the
  // closing tag stays as it is.
  EXPECT_EQ(EditorPageScripts::guardedCommand("F", {std::string("a\"b</script>"), std::int64_t{-3}}),
            "window.F && window.F(\"a\\\"b</script>\", -3)");
  // These bytes are not valid UTF-8. The argument turns into an empty literal, but the command is
  // still built.
  EXPECT_EQ(EditorPageScripts::guardedCommand("F", {std::string("\xff\xfe")}), "window.F && window.F(\"\")");
}

}  // namespace
}  // namespace pictova::testing
