// Hiding the program's windows while a capture selects, on real GTK windows.
#include <gtest/gtest.h>

#include <gtk/gtk.h>

#include "app/GtkApplicationWindows.h"
#include "support/TestEnvironment.h"

namespace pictova {
namespace {

// Runs each test on a real display and destroys the windows made through window() at the end. A
// test that destroys a window itself must create it directly, or TearDown would destroy it a
// second time.
class ApplicationWindowsTest : public ::testing::Test {
 protected:
  // gtk_init_check returns false without a display instead of ending the process, so the test
  // fails with a message.
  void SetUp() override { ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display"; }
  void TearDown() override {
    for (GtkWidget* window : windows_) gtk_widget_destroy(window);
    // Lets GTK handle what the destroyed windows left pending before the next test starts.
    testing::runMainLoopFor(0.05);
  }
  GtkWidget* window(GtkWindowType type, double opacity, bool shown) {
    GtkWidget* window = gtk_window_new(type);
    gtk_window_set_default_size(GTK_WINDOW(window), 120, 80);
    gtk_widget_set_opacity(window, opacity);
    if (shown) gtk_widget_show(window);
    windows_.push_back(window);
    return window;
  }
  std::vector<GtkWidget*> windows_;
};

TEST_F(ApplicationWindowsTest, HidesOnlyWhatTheUserSeesAndBringsItBack) {
  struct Case {
    const char* name;
    GtkWindowType type;
    double opacity;
    bool shown;
    bool hidden;  // expected while the capture selects
  };
  // The first two rows are the ones to be hidden, which gives the count of 2 below. Each of the
  // others differs from the first in one property that must keep it out: zero opacity, not being
  // shown, or being a popup.
  const Case cases[] = {
      {"editor or preferences", GTK_WINDOW_TOPLEVEL, 1.0, true, true},
      {"half transparent", GTK_WINDOW_TOPLEVEL, 0.5, true, true},
      {"prewarmed, invisible", GTK_WINDOW_TOPLEVEL, 0.0, true, false},
      {"not shown", GTK_WINDOW_TOPLEVEL, 1.0, false, false},
      {"popup (bezel, overlay)", GTK_WINDOW_POPUP, 1.0, true, false},
  };
  std::vector<GtkWidget*> made;
  for (const auto& c : cases) made.push_back(window(c.type, c.opacity, c.shown));
  testing::runMainLoopFor(0.05);

  GtkApplicationWindows windows;
  EXPECT_EQ(windows.hideVisibleWindows(), 2);
  // A window left alone keeps its state: the prewarmed one is shown and not hidden, so it still
  // counts as visible here although its opacity is 0.
  for (std::size_t i = 0; i < made.size(); ++i)
    EXPECT_EQ(gtk_widget_get_visible(made[i]), cases[i].shown && !cases[i].hidden) << cases[i].name;

  windows.restoreHiddenWindows();
  for (std::size_t i = 0; i < made.size(); ++i) EXPECT_EQ(gtk_widget_get_visible(made[i]), cases[i].shown) << cases[i].name;
  // Restored once: a second restore touches nothing.
  gtk_widget_hide(made[0]);
  windows.restoreHiddenWindows();
  EXPECT_FALSE(gtk_widget_get_visible(made[0]));
}

TEST_F(ApplicationWindowsTest, AWindowClosedWhileHiddenIsLeftOut) {
  // Made without window(), because this test destroys it before TearDown runs.
  GtkWidget* closed = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_widget_show(closed);
  GtkWidget* kept = window(GTK_WINDOW_TOPLEVEL, 1.0, true);
  GtkApplicationWindows windows;
  EXPECT_EQ(windows.hideVisibleWindows(), 2);
  // Destroyed between hiding and restoring, so the restore must bring back the other window
  // without touching this one.
  gtk_widget_destroy(closed);
  windows.restoreHiddenWindows();
  EXPECT_TRUE(gtk_widget_get_visible(kept));
}

TEST_F(ApplicationWindowsTest, AnOpenHintBubbleLetsGoOfThePointerSoTheOverlayGetsTheClicks) {
  GtkWidget* preferences = window(GTK_WINDOW_TOPLEVEL, 1.0, true);
  GtkWidget* anchor = gtk_button_new_with_label("Shortcut");
  gtk_container_add(GTK_CONTAINER(preferences), anchor);
  gtk_widget_show(anchor);
  GtkWidget* bubble = gtk_popover_new(anchor);
  gtk_popover_set_modal(GTK_POPOVER(bubble), TRUE);
  gtk_container_add(GTK_CONTAINER(bubble), gtk_label_new("Welcome"));
  gtk_widget_show_all(bubble);
  // Waits for the modal bubble to take its GTK grab; without one to begin with, the check for no
  // grab below would prove nothing.
  ASSERT_TRUE(testing::runMainLoopUntil([&] { return gtk_grab_get_current() != nullptr; }));

  GtkApplicationWindows windows;
  // The bubble belongs to the preferences window and is no toplevel of its own, so only one window
  // is counted.
  EXPECT_EQ(windows.hideVisibleWindows(), 1);
  EXPECT_EQ(gtk_grab_get_current(), nullptr) << "a grab kept by a hidden window takes every click of the program";
  windows.restoreHiddenWindows();
}

}  // namespace
}  // namespace pictova
