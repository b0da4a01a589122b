// The permissions window as the X11 screen access shows it, on a real X server.
#include <gtk/gtk.h>

#include <gtest/gtest.h>

#include <cstdlib>

#include "PrivateDisplay.h"
#include "capture/x11/X11ScreenAccess.h"
#include "support/TestEnvironment.h"
#include "ui/PermissionsWindow.h"

namespace pictova {
namespace {

GtkWidget* findNamed(GtkWidget* widget, const char* name) {
  if (g_strcmp0(gtk_widget_get_name(widget), name) == 0) return widget;
  if (!GTK_IS_CONTAINER(widget)) return nullptr;
  GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
  GtkWidget* found = nullptr;
  for (GList* child = children; child && !found; child = child->next) found = findNamed(GTK_WIDGET(child->data), name);
  g_list_free(children);
  return found;
}

// The permissions windows on screen, and what the one shown says.
struct Shown {
  int windows = 0;
  std::string text;
};

Shown shownPermissions() {
  Shown shown;
  GList* toplevels = gtk_window_list_toplevels();
  for (GList* item = toplevels; item; item = item->next) {
    auto* window = GTK_WIDGET(item->data);
    if (!gtk_widget_get_visible(window) ||
        g_strcmp0(gtk_window_get_title(GTK_WINDOW(window)), PermissionsWindow::kTitle) != 0)
      continue;
    ++shown.windows;
    if (auto* label = findNamed(window, "permissions-text")) shown.text = gtk_label_get_text(GTK_LABEL(label));
  }
  g_list_free(toplevels);
  return shown;
}

TEST(PermissionsWindowTest, ShowsTheReasonOfEveryTimeItIsShownInOneWindow) {
  testing::ScopedHome home;
  testing::PrivateDisplay server(testing::displayOptions(800, 600));
  ASSERT_TRUE(server.ready()) << server.error();
  PermissionsWindow window;
  x11::X11ScreenAccess access(&window);
  struct Case {
    const char* display;  // DISPLAY while access is checked, nullptr to unset
    const char* wayland;  // WAYLAND_DISPLAY
    const char* mentions;
  };
  const Case cases[] = {
      {nullptr, "wayland-0", "Wayland"},
      {":4321", nullptr, "cannot be opened"},
      {nullptr, nullptr, "DISPLAY is not set"},
  };
  for (const auto& c : cases) {
    // Only the check sees the change: GTK keeps the display it opened.
    c.display ? setenv("DISPLAY", c.display, 1) : unsetenv("DISPLAY");
    c.wayland ? setenv("WAYLAND_DISPLAY", c.wayland, 1) : unsetenv("WAYLAND_DISPLAY");
    EXPECT_FALSE(access.hasAccess());
    access.showPermissionsWindow();
    setenv("DISPLAY", server.name().c_str(), 1);
    unsetenv("WAYLAND_DISPLAY");
    testing::runMainLoopFor(0.05);
    const Shown shown = shownPermissions();
    EXPECT_EQ(shown.windows, 1) << c.mentions;
    EXPECT_EQ(shown.text, x11::permissionsText(access.lastCheck()));
    EXPECT_NE(shown.text.find(c.mentions), std::string::npos) << shown.text;
  }
  // With access back, nothing is shown again.
  EXPECT_TRUE(access.hasAccess());
  window.hide();
  access.showPermissionsWindow();
  EXPECT_EQ(shownPermissions().windows, 0);
}

}  // namespace
}  // namespace pictova
