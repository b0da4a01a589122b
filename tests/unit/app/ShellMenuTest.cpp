// The detected-text history, the status menu's model and the action table the menu, the session
// bus and the command line share.
#include <gtest/gtest.h>

#include <gio/gio.h>

#include <set>

#include "app/AppActionTable.h"
#include "app/ManagedViewController.h"
#include "app/RecentDetectedText.h"
#include "ui/status/StatusMenuModel.h"

namespace pictova {
namespace {

// Reads the labels of the history lines, which sit next to each other in the menu from
// firstDetectedTextIndex on. There are always kDetectedTextLines of them, as unused lines stay in
// place.
std::vector<std::string> detectedLabels(const StatusMenuModel& model) {
  std::vector<std::string> labels;
  for (std::size_t i = 0; i < StatusMenuModel::kDetectedTextLines; ++i)
    labels.push_back(model.entries()[model.firstDetectedTextIndex() + i].label);
  return labels;
}

std::vector<bool> detectedEnabled(const StatusMenuModel& model) {
  std::vector<bool> enabled;
  for (std::size_t i = 0; i < StatusMenuModel::kDetectedTextLines; ++i)
    enabled.push_back(model.entries()[model.firstDetectedTextIndex() + i].enabled);
  return enabled;
}

// Feeds texts into a history whose change handler updates a menu model, then compares the menu
// lines with the expected ones. This covers the order, the limit of five and the cutting of long
// titles in one pass.
TEST(DetectedTextHistory, KeepsTheFiveNewestAndShowsThemInTheMenu) {
  const std::string fifty(50, 'a');
  const std::string fiftyOne = std::string(50, 'b') + "c";
  // "é" is two bytes and one character; "…" is what a cut title ends with.
  const std::string accented = std::string(49, 'x') + "éé";
  struct Case {
    const char* name;
    std::vector<std::string> added;  // oldest first
    std::vector<std::string> labels;
    std::vector<bool> enabled;
  };
  const Case cases[] = {
      {"empty", {}, {"(Empty)", "(Empty)", "(Empty)", "(Empty)", "(Empty)"}, {false, false, false, false, false}},
      {"two texts",
       {"one", "two"},
       {"two", "one", "(Empty)", "(Empty)", "(Empty)"},
       {true, true, false, false, false}},
      {"six texts: the oldest goes",
       {"1", "2", "3", "4", "5", "6"},
       {"6", "5", "4", "3", "2"},
       {true, true, true, true, true}},
      {"an empty text is not kept", {"a", ""}, {"a", "(Empty)", "(Empty)", "(Empty)", "(Empty)"},
       {true, false, false, false, false}},
      {"50 characters whole, 51 cut",
       {fifty, fiftyOne},
       {std::string(50, 'b') + "…", fifty, "(Empty)", "(Empty)", "(Empty)"},
       {true, true, false, false, false}},
      {"characters, not bytes",
       {accented},
       {std::string(49, 'x') + "é…", "(Empty)", "(Empty)", "(Empty)", "(Empty)"},
       {true, false, false, false, false}},
  };
  for (const auto& c : cases) {
    RecentDetectedText history;
    StatusMenuModel model;
    int changes = 0;
    // The handler has to be in place before the first text is recorded, as it is the model's only
    // source. In the "empty" row it does not run, so the labels are those a new model starts with.
    history.setChangedHandler([&] {
      ++changes;
      model.setDetectedTexts(history.entries());
    });
    for (const auto& text : c.added) history.recordDetectedText(text);
    EXPECT_EQ(detectedLabels(model), c.labels) << c.name;
    EXPECT_EQ(detectedEnabled(model), c.enabled) << c.name;
    EXPECT_LE(history.entries().size(), RecentDetectedText::kCapacity) << c.name;
    // The whole text is what an item copies.
    if (!c.added.empty() && !c.added.back().empty()) {
      // Entry 0 is the newest text at its full length: in the row with 51 characters it still ends
      // in "c", though the menu shows "…" there. A row that ends with an empty text is skipped,
      // because that text was not recorded.
      EXPECT_EQ(history.entry(0), c.added.back()) << c.name;
    }
    // The last valid index is one below the capacity, so this one must give nothing even when the
    // history is full.
    EXPECT_FALSE(history.entry(RecentDetectedText::kCapacity)) << c.name;
    std::size_t nonEmpty = 0;
    for (const auto& text : c.added) nonEmpty += !text.empty();
    // The handler runs once for each text that is kept, also when the oldest one drops out. Six
    // texts make 6 changes, while "a" followed by an empty text makes 1.
    EXPECT_EQ(changes, static_cast<int>(nonEmpty)) << c.name;
  }
}

TEST(StatusMenuModel, TitlesAndCharacterCounts) {
  EXPECT_EQ(StatusMenuModel::captureTitle("Ctrl+Alt+Super+4"), "Take Screenshot (Ctrl+Alt+Super+4)");
  StatusMenuModel model;
  model.setCaptureShortcutText("Shift+F1");
  EXPECT_EQ(model.entries()[model.captureIndex()].label, "Take Screenshot (Shift+F1)");
  EXPECT_EQ(model.entries()[model.captureIndex()].action, "edit");
  EXPECT_EQ(StatusMenuModel::characterCount(""), 0u);
  EXPECT_EQ(StatusMenuModel::characterCount("abc"), 3u);
  // These are 2 + 3 = 5 bytes in UTF-8 but two characters.
  EXPECT_EQ(StatusMenuModel::characterCount("é…"), 2u);
  EXPECT_EQ(StatusMenuModel::characterCount("a\nb"), 3u);
}

// Walks the whole menu and looks up every action name in the shared table, so a menu item that
// names an unknown action, or passes it the wrong kind of parameter, fails here.
TEST(StatusMenuModel, EveryItemActivatesAnActionOfTheTable) {
  StatusMenuModel model;
  std::set<std::string> actions;
  for (const auto& entry : model.entries()) {
    if (entry.isSeparator()) {
      EXPECT_TRUE(entry.label.empty());
      continue;
    }
    const AppAction* action = findAppAction(entry.action);
    ASSERT_NE(action, nullptr) << entry.action;
    // The item hands over exactly the parameter the action takes.
    const std::string type = action->parameterType ? action->parameterType : "";
    // A target stands for "i", a 32-bit integer, a flag for "b", a boolean, and an item with
    // neither must belong to an action without a parameter. These are GVariant type strings.
    EXPECT_EQ(type, entry.target ? "i" : entry.flag ? "b" : "") << entry.action;
    actions.insert(entry.action);
  }
  // The commands of the menu, each once (the history lines share one action).
  const std::set<std::string> expected = {"edit", "edit-window", "open-file", "open-clipboard", "reopen",
                                          "copy-detected-text", "smart-wrap", "zoom-in", "zoom-out", "zoom-to-fit",
                                          "actual-size", "archives", "preferences", "hide-windows", "factory-reset",
                                          "acknowledgements", "quit"};
  // Comparing whole sets catches both a command that has gone and a new one that nobody added to
  // the list.
  EXPECT_EQ(actions, expected);
  // Without a stored entry the menu asks for a restart after a reset.
  for (const auto& entry : model.entries())
    if (entry.action == "factory-reset") {
      // The flag is optional, so an item without one fails this check just as one set to false
      // does.
      EXPECT_EQ(entry.flag, true);
    }
}

TEST(AppActionTable, NamesAreUniqueAndParameterTypesValid) {
  std::set<std::string> names;
  for (const AppAction& action : appActions()) {
    // insert reports false in its second value when the name is already in the set, which is how a
    // duplicate shows.
    EXPECT_TRUE(names.insert(action.name).second) << action.name;
    EXPECT_TRUE(g_action_name_is_valid(action.name)) << action.name;
    if (action.parameterType) {
      EXPECT_TRUE(g_variant_type_string_is_valid(action.parameterType)) << action.name;
    }
    // The addresses are compared, so the lookup must return the table's own entry and not a copy.
    // With two entries of one name it could match only one of them.
    EXPECT_EQ(findAppAction(action.name), &action);
    // An action offered on the command line needs a summary; the others may do without.
    if (action.command) {
      EXPECT_NE(action.summary, nullptr) << action.name;
    }
  }
  EXPECT_EQ(findAppAction("no-such-action"), nullptr);
}

// Replays windows appearing and disappearing and records each policy that is reported. With two
// windows and one closing, the count goes 1, 2, 1 and regular is reported three times, so a report
// comes even when the policy stays the same.
TEST(ManagedViewController, CountsVisibleWindowsForTheTaskBarPresence) {
  using Policy = ManagedViewController::Policy;
  struct Case {
    const char* name;
    bool hideWhenNone;
    std::vector<int> steps;  // +1 a view appears, -1 one disappears
    std::vector<Policy> policies;
    int count;
  };
  const Case cases[] = {
      {"one window, hidden when none", true, {+1, -1}, {Policy::regular, Policy::accessory}, 0},
      {"one window, kept when none", false, {+1, -1}, {Policy::regular}, 0},
      {"two windows, one closes", true, {+1, +1, -1}, {Policy::regular, Policy::regular, Policy::regular}, 1},
      {"a disappearance too many stays at 0", true, {-1}, {Policy::accessory}, 0},
  };
  for (const auto& c : cases) {
    std::vector<Policy> policies;
    ManagedViewController views([&] { return c.hideWhenNone; }, [&](Policy policy) { policies.push_back(policy); });
    for (int step : c.steps) step > 0 ? views.viewWillAppear() : views.viewWillDisappear();
    EXPECT_EQ(policies, c.policies) << c.name;
    EXPECT_EQ(views.visibleCount(), c.count) << c.name;
  }
}

}  // namespace
}  // namespace pictova
