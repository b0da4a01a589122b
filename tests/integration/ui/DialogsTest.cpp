// Alerts and file panels on a private X server with a window manager, answered the way a user
// would: a click on a button, Return, Escape.

#include <gtk/gtk.h>

#include <fstream>

#include <gtest/gtest.h>

#include "UiTestSupport.h"
#include "support/TestEnvironment.h"
#include "ui/GObjectPtr.h"
#include "ui/GtkAlertPresenter.h"
#include "ui/GtkFilePanels.h"

namespace pictova::testing {
namespace {

// The centre of a widget on the screen.
std::pair<int, int> screenCentre(GtkWidget* widget) {
  // Adds the widget's offset within its toplevel to the toplevel's place on the screen, then half
  // the widget's size. A button of 100 by 30 at (20, 40) in a window at (300, 200) gives (370,
  // 255).
  GtkWidget* toplevel = gtk_widget_get_toplevel(widget);
  int x = 0;
  int y = 0;
  gtk_widget_translate_coordinates(widget, toplevel, 0, 0, &x, &y);
  const auto [originX, originY] = screenOrigin(toplevel);
  return {originX + x + gtk_widget_get_allocated_width(widget) / 2,
          originY + y + gtk_widget_get_allocated_height(widget) / 2};
}

// The active toplevel of the kind, when there is one.
template <typename Predicate>
GtkWindow* activeWindow(Predicate predicate) {
  // Only the list is ours to free, not the windows in it, and the pointer returned is borrowed as
  // well.
  GList* toplevels = gtk_window_list_toplevels();
  GtkWindow* found = nullptr;
  for (GList* item = toplevels; item; item = item->next) {
    auto* window = GTK_WINDOW(item->data);
    // Active as well as mapped, because xdotool's keys go to whichever window has the focus; sent
    // earlier, they would reach the editor window.
    if (predicate(window) && gtk_widget_get_mapped(GTK_WIDGET(window)) && gtk_window_is_active(window)) found = window;
  }
  g_list_free(toplevels);
  return found;
}

class DialogsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    display_.emplace(displayOptions(1024, 768, /*windowManager=*/true));
    ASSERT_TRUE(display_->ready()) << display_->error();
    editor_.emplace();
    // The editor has the focus before a dialog opens, so a dialog that becomes active has really
    // taken it over.
    ASSERT_TRUE(editor_->waitUntilFocused());
  }
  GtkWindow* editorWindow() { return GTK_WINDOW(editor_->widget()); }

  ScopedHome home_;
  std::optional<PrivateDisplay> display_;
  std::optional<FocusWindow> editor_;
};

TEST_F(DialogsTest, AlertAnswersWithTheButtonTheUserChose) {
  struct Case {
    const char* what;
    bool attached;
    std::vector<std::string> press;  // xdotool arguments; "click:N" clicks button N
    std::optional<std::size_t> expected;
  };
  const Case cases[] = {
      {"a click on the second button", true, {"click:1"}, 1},
      {"Return takes the first, the default", true, {"key", "Return"}, 0},
      {"Escape closes it without a button", true, {"key", "Escape"}, std::nullopt},
      {"a click on the first button of an alert modal to the program", false, {"click:0"}, 0},
  };
  // One presenter serves all the cases, so each must leave no dialog behind for the next.
  GtkAlertPresenter presenter(editorWindow());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AlertRequest request;
    request.messageText = "Couldn’t Save Screenshot";
    // The tags and the %s are there on purpose: read as markup the tags would vanish, and read as
    // a format the %s would ask for an argument nobody passed.
    request.informativeText = "The screenshot could not be saved to the selected folder. <b>%s</b>";
    request.buttons = {"Choose Folder…", "Keep Editing"};
    request.attachedToWindow = c.attached;
    // The outer optional says whether an answer has come, the inner one which button it was.
    // Escape gives an outer value holding nullopt, which is not the same as no answer yet.
    std::optional<std::optional<std::size_t>> answer;
    presenter.runAlert(request, [&](std::optional<std::size_t> button) { answer = button; });
    ASSERT_EQ(presenter.openDialogs().size(), 1u);
    GtkWidget* dialog = presenter.openDialogs().front();
    ASSERT_TRUE(runMainLoopUntil([&] { return activeWindow([&](GtkWindow* w) { return GTK_WIDGET(w) == dialog; }); }));
    EXPECT_EQ(gtk_window_get_transient_for(GTK_WINDOW(dialog)), c.attached ? editorWindow() : nullptr);
    gchar* secondary = nullptr;
    gboolean markup = TRUE;
    // g_object_get hands out a copy of the string, hence the g_free below.
    g_object_get(dialog, "secondary-text", &secondary, "secondary-use-markup", &markup, nullptr);
    EXPECT_STREQ(secondary, request.informativeText.c_str()) << "taken as plain text, not as a format";
    EXPECT_FALSE(markup);
    g_free(secondary);

    std::vector<std::string> command{"xdotool"};
    if (c.press.front().rfind("click:", 0) == 0) {
      // The number after "click:" is both the button's place in the request and its response id:
      // "click:1" finds "Keep Editing".
      GtkWidget* button = gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), std::stoi(c.press.front().substr(6)));
      ASSERT_TRUE(button);
      const auto [x, y] = screenCentre(button);
      // The last argument is the mouse button, 1 for the left one, not one of the dialog's. With
      // --sync xdotool waits for the pointer to arrive before it clicks.
      command.insert(command.end(), {"mousemove", "--sync", std::to_string(x), std::to_string(y), "click", "1"});
    } else {
      command.insert(command.end(), c.press.begin(), c.press.end());
    }
    ASSERT_EQ(runChild(command).exitStatus, 0);
    ASSERT_TRUE(runMainLoopUntil([&] { return answer.has_value(); }));
    EXPECT_EQ(*answer, c.expected);
    EXPECT_TRUE(presenter.openDialogs().empty());
  }
}

TEST_F(DialogsTest, AlertsStillOpenAreAnsweredWithNoButtonWhenThePresenterGoes) {
  int answers = 0;
  // Starts with a value no button could give, so nullopt at the end must have come from the
  // callback.
  std::optional<std::size_t> answer = 5;
  {
    GtkAlertPresenter presenter(editorWindow());
    presenter.runAlert({AlertStyle::informational, "No Image", "No image found in your clipboard.", {}, true},
                       [&](std::optional<std::size_t> button) {
                         ++answers;
                         answer = button;
                       });
    // Lets the dialog open, so that the presenter goes while an alert is really on the screen.
    runMainLoopFor(0.2);
  }
  EXPECT_EQ(answers, 1);
  EXPECT_EQ(answer, std::nullopt);
}

TEST_F(DialogsTest, SavePanelReturnsAnExistingFileWithoutAskingAboutIt) {
  const auto folder = home_.home() / "Screenshots";
  std::filesystem::create_directories(folder);
  std::ofstream(folder / "Pictova-shot.png") << "already here";
  GtkFilePanels panels(editorWindow());
  struct Case {
    const char* key;
    std::optional<std::filesystem::path> expected;
  };
  // Escape comes first and must leave the panels usable for a second run; Return then accepts the
  // proposed name, which already exists in the folder.
  for (const Case& c : {Case{"Escape", std::nullopt}, Case{"Return", folder / "Pictova-shot.png"}}) {
    SCOPED_TRACE(c.key);
    // As with the alerts, the outer optional marks that the panel has answered, and nullopt inside
    // it that the user cancelled.
    std::optional<std::optional<std::filesystem::path>> chosen;
    panels.runSavePanel({"Save Screenshot", "Pictova-shot.png", folder},
                        [&](std::optional<std::filesystem::path> path) { chosen = std::move(path); });
    ASSERT_TRUE(runMainLoopUntil([] { return activeWindow([](GtkWindow* w) { return GTK_IS_FILE_CHOOSER_DIALOG(w); }); },
                                 20.0));
    runMainLoopFor(0.3);  // the chooser fills its folder view
    ASSERT_EQ(runChild({"xdotool", "key", c.key}).exitStatus, 0);
    // With GTK's own overwrite question the panel would wait for another answer here.
    ASSERT_TRUE(runMainLoopUntil([&] { return chosen.has_value(); }));
    EXPECT_EQ(*chosen, c.expected);
  }
  std::string kept;
  // Reads the file back from the disk: choosing a path must neither truncate nor replace what is
  // there.
  std::getline(std::ifstream(folder / "Pictova-shot.png"), kept);
  EXPECT_EQ(kept, "already here") << "the panel writes nothing";
}

}  // namespace
}  // namespace pictova::testing
