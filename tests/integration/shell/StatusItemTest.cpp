// The real program as a tray host sees it: the status item registers with the session's
// StatusNotifierWatcher, its menu is read and clicked over com.canonical.dbusmenu, and a click
// runs the same action as the command line.
#include <gtest/gtest.h>

#include <gio/gio.h>

#include <map>
#include <optional>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>

#include "BusPeers.h"
#include "ProgramProcess.h"
#include "RenderedText.h"
#include "foundation/SettingsStore.h"
#include "image/ImageEncoders.h"
#include "support/TestEnvironment.h"

namespace pictova {
namespace {

using testing::emptyClipboard;
using testing::FakeStatusNotifierWatcher;
using testing::Program;
using testing::readFile;
using testing::run;
using testing::runMainLoopUntil;

// The defaults matter: a dbusmenu item may leave out properties that have their standard value, so
// an item without "enabled" is enabled and one without "type" is no separator.
struct MenuItem {
  int id = 0;
  std::string label;
  bool enabled = true;
  bool separator = false;
};

// A call to the program over the session bus; nullptr (and a test failure) when it fails.
GVariant* callProgram(const std::string& name, const std::string& path, const char* interface, const char* method,
                      GVariant* parameters, const char* replyType) {
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (!bus) {
    ADD_FAILURE() << error->message;
    g_error_free(error);
    return nullptr;
  }
  // The parameters arrive as a floating variant, which this call takes over, so callers do not
  // free them. The call blocks for up to 20 seconds without running the test's main loop, so
  // nothing that the loop serves is answered meanwhile. The caller owns the reply and must unref
  // it.
  GVariant* reply = g_dbus_connection_call_sync(bus, name.c_str(), path.c_str(), interface, method, parameters,
                                                replyType ? G_VARIANT_TYPE(replyType) : nullptr,
                                                G_DBUS_CALL_FLAGS_NONE, 20000, nullptr, &error);
  g_object_unref(bus);
  if (!reply) {
    ADD_FAILURE() << method << ": " << error->message;
    g_error_free(error);
  }
  return reply;
}

// The status item of the program, found through what it registered with the watcher.
class StatusItemPeer {
 public:
  explicit StatusItemPeer(const FakeStatusNotifierWatcher::Registration& registration) {
    // An item may register with a bus name or with an object path only. A registration of "/a/b"
    // from sender ":1.5" gives name ":1.5" and path "/a/b"; a registration of "x.y" gives name
    // "x.y" and the standard path "/StatusNotifierItem".
    const bool isPath = !registration.service.empty() && registration.service[0] == '/';
    name_ = isPath ? registration.sender : registration.service;
    path_ = isPath ? registration.service : "/StatusNotifierItem";
  }

  // The Properties interface wraps the value in a variant of its own, so it is unpacked once and
  // both references are released. The result is empty when the call fails, and also when the value
  // is neither a string nor an object path.
  std::optional<std::string> stringProperty(const char* property) {
    GVariant* reply = callProgram(name_, path_, "org.freedesktop.DBus.Properties", "Get",
                                  g_variant_new("(ss)", "org.kde.StatusNotifierItem", property), "(v)");
    if (!reply) return std::nullopt;
    GVariant* value = nullptr;
    g_variant_get(reply, "(v)", &value);
    std::optional<std::string> text;
    // "Menu" is read through this method too, and its value is an object path, while "Status" and
    // "IconName" are strings. The same getter reads both types.
    if (g_variant_is_of_type(value, G_VARIANT_TYPE_STRING) || g_variant_is_of_type(value, G_VARIANT_TYPE_OBJECT_PATH))
      text = g_variant_get_string(value, nullptr);
    g_variant_unref(value);
    g_variant_unref(reply);
    return text;
  }

  // The whole menu, depth first, as the tray host would show it.
  std::vector<MenuItem> menu() {
    std::vector<MenuItem> items;
    const auto menuPath = stringProperty("Menu");
    if (!menuPath) return items;
    // click() sends to this path, so menu() must have succeeded once before the first click.
    menuPath_ = *menuPath;
    // Parent 0 is the root, depth -1 asks for the whole tree, and an empty name list asks for all
    // properties. The reply holds the layout revision first and the root node second, hence child
    // 1 below.
    GVariant* reply = callProgram(name_, menuPath_, "com.canonical.dbusmenu", "GetLayout",
                                  g_variant_new("(ii@as)", 0, -1, g_variant_new_strv(nullptr, 0)), "(u(ia{sv}av))");
    if (!reply) return items;
    GVariant* root = g_variant_get_child_value(reply, 1);
    collect(root, items, true);
    g_variant_unref(root);
    g_variant_unref(reply);
    return items;
  }

  // The id has to come from a layout that menu() returned. No reply type is checked, and a failed
  // call shows up as a test failure from callProgram().
  void click(int id) {
    GVariant* reply = callProgram(name_, menuPath_, "com.canonical.dbusmenu", "Event",
                                  g_variant_new("(isvu)", id, "clicked", g_variant_new_int32(0), 0u), nullptr);
    if (reply) g_variant_unref(reply);
  }

 private:
  // Each node is an id, its properties and its children, and each child has the same form inside a
  // variant. A node is added before its children, so a submenu's title stands directly before its
  // entries. The root is only the container, so it is skipped.
  static void collect(GVariant* node, std::vector<MenuItem>& items, bool isRoot) {
    MenuItem item;
    GVariant* properties = nullptr;
    GVariant* children = nullptr;
    g_variant_get(node, "(i@a{sv}@av)", &item.id, &properties, &children);
    const gchar* text = nullptr;
    // The "&s" format lends a pointer into the properties, so the label is copied before they are
    // released at the end.
    if (g_variant_lookup(properties, "label", "&s", &text)) item.label = text;
    gboolean enabled = TRUE;
    if (g_variant_lookup(properties, "enabled", "b", &enabled)) item.enabled = enabled;
    if (g_variant_lookup(properties, "type", "&s", &text)) item.separator = g_strcmp0(text, "separator") == 0;
    if (!isRoot) items.push_back(item);
    GVariantIter iter;
    g_variant_iter_init(&iter, children);
    GVariant* child = nullptr;
    // The "v" format hands out a new reference for each child, which the loop has to release on
    // every pass.
    while (g_variant_iter_next(&iter, "v", &child)) {
      collect(child, items, false);
      g_variant_unref(child);
    }
    g_variant_unref(properties);
    g_variant_unref(children);
  }

  std::string name_;
  std::string path_;
  std::string menuPath_;
};

class StatusItemTest : public ::testing::Test {
 protected:
  // The home comes first because the log path below is built from it, and members are initialised
  // in the order of their declaration.
  testing::ScopedHome home;
  std::filesystem::path logFile = home.cacheHome() / "pictova" / "pictova.log";
  FakeStatusNotifierWatcher watcher;

  // The log is read afresh on each call, so a wait that polls this sees lines added since its last
  // look. Counting occurrences lets a test tell the second run of a command from the first.
  std::size_t logCount(const std::string& text) const {
    const std::string log = readFile(logFile);
    std::size_t count = 0;
    for (auto at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++count;
    return count;
  }
  // Waits with the test's own main loop running, so the watcher answers meanwhile.
  bool waitForLog(const std::string& text, std::size_t count = 1) {
    const bool seen = runMainLoopUntil([&] { return logCount(text) >= count; }, 60);
    EXPECT_TRUE(seen) << "no \"" << text << "\" (x" << count << ") in the log:\n" << readFile(logFile);
    return seen;
  }
  // Only the first registration is used. The optional is empty after 60 seconds without one, so
  // callers assert it before they use it.
  std::optional<StatusItemPeer> waitForItem() {
    if (!runMainLoopUntil([&] { return !watcher.registrations().empty(); }, 60)) {
      ADD_FAILURE() << "the status item never registered:\n" << readFile(logFile);
      return std::nullopt;
    }
    return StatusItemPeer(watcher.registrations().front());
  }
  // The process is asked in slices of 0.02 seconds so that the main loop keeps serving the bus
  // between them; one long wait would starve the fake watcher. -1 stands for "still running" and
  // is also what remains after the timeout, so comparing with 0 then fails.
  int waitForExit(Program& program) {
    int status = -1;
    runMainLoopUntil([&] { return (status = program.wait(0.02)) != -1; }, 60);
    return status;
  }
};

// The pointer leads into the caller's vector and is valid only while that vector lives unchanged.
// Of several items with the same label the first is returned.
const MenuItem* findItem(const std::vector<MenuItem>& items, const std::string& label) {
  for (const auto& item : items)
    if (item.label == label) return &item;
  return nullptr;
}

TEST_F(StatusItemTest, RegistersAndItsMenuRunsTheSameActionsAsTheCommandLine) {
  // The watcher has to be on the bus before the program starts, because without one the status
  // item takes the form of a tray icon.
  ASSERT_TRUE(watcher.waitUntilOwned());
  Program program({});
  auto item = waitForItem();
  ASSERT_TRUE(item);
  waitForLog("the icon is a StatusNotifierItem");
  EXPECT_EQ(item->stringProperty("Status"), "Active");
  // The icon is named by its file, which exists.
  const auto iconName = item->stringProperty("IconName");
  ASSERT_TRUE(iconName);
  EXPECT_EQ(std::filesystem::path(*iconName).filename(), "pictova-tray.svg");
  EXPECT_TRUE(std::filesystem::path(*iconName).is_absolute() && std::filesystem::exists(*iconName)) << *iconName;

  const auto menu = item->menu();
  std::vector<std::string> labels;
  for (const auto& entry : menu)
    if (!entry.separator) labels.push_back(entry.label);
  // The order counts as well as the text. The five "(Empty)" entries are the places for detected
  // text, which are present but disabled until text is found.
  const std::vector<std::string> expected = {
      "Take Screenshot (Ctrl+Alt+Super+4)", "Capture Window", "Open File…", "Open from Clipboard",
      "Reopen Last Closed", "(Empty)", "(Empty)", "(Empty)", "(Empty)", "(Empty)", "Smart Wrap Text", "Zoom In",
      "Zoom Out", "Zoom to Fit", "Actual Size", "Screenshot Archives", "Preferences…", "Hide Windows",
      "Factory Reset", "Acknowledgements", "Quit"};
  EXPECT_EQ(labels, expected);
  for (const auto& entry : menu)
    if (entry.label == "(Empty)") {
      EXPECT_FALSE(entry.enabled);
    }
  const MenuItem* clipboard = findItem(menu, "Open from Clipboard");
  ASSERT_TRUE(clipboard);
  EXPECT_TRUE(clipboard->enabled);

  // An empty clipboard (an earlier test may have left its content served): the menu and the
  // command line end the same way.
  emptyClipboard();
  // The click must bring the first log line and the first alert, and the command line below the
  // second of each. Waiting for the first pair before the command starts keeps the two runs apart.
  item->click(clipboard->id);
  waitForLog("Command \"open-clipboard\"");
  waitForLog("Alert \"No Image\"");
  Program command({"open", "--clipboard"});
  EXPECT_EQ(waitForExit(command), 0);
  waitForLog("Command \"open-clipboard\"", 2);
  waitForLog("Alert \"No Image\"", 2);

  const MenuItem* quit = findItem(menu, "Quit");
  ASSERT_TRUE(quit);
  item->click(quit->id);
  EXPECT_EQ(waitForExit(program), 0);
  EXPECT_EQ(logCount("Status menu: quit"), 1u) << readFile(logFile);
  EXPECT_EQ(logCount("Pictova quits"), 1u);
}

TEST_F(StatusItemTest, HiddenWhenTheSettingSaysSo) {
  ASSERT_TRUE(watcher.waitUntilOwned());
  {
    // The setting is written before the program starts, and the block ends this store's life
    // before the program opens the file.
    SettingsStore settings(home.configHome() / "pictova" / "settings.json");
    settings.set("show-status-icon", false);
  }
  Program program({});
  // A hidden item still registers; it is the "Passive" status that tells the host not to show it.
  auto item = waitForItem();
  ASSERT_TRUE(item);
  EXPECT_EQ(item->stringProperty("Status"), "Passive");
  waitForLog("Status icon hidden");
  Program quit({"quit"});
  EXPECT_EQ(waitForExit(quit), 0);
  EXPECT_EQ(waitForExit(program), 0);
}

// An image file of one line of text.
std::filesystem::path writeTextImage(const std::filesystem::path& file, const std::string& text) {
  const auto rendered = testing::renderText({{text}, 28});
  const auto png = encodeInterlacedPNG(rendered.bitmap);
  // An empty path reports that the picture could not be encoded.
  if (!png) return {};
  std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(png->data()), png->size());
  return file;
}

// Opens the image in the running program and waits until the menu lists the text found in it.
std::vector<MenuItem> openAndWaitForText(StatusItemPeer& item, const std::filesystem::path& image,
                                         const std::string& text) {
  Program open({"open", image.string()});
  int status = -1;
  runMainLoopUntil([&] { return (status = open.wait(0.02)) != -1; }, 60);
  EXPECT_EQ(status, 0);
  std::vector<MenuItem> menu;
  auto nextLook = std::chrono::steady_clock::now();
  runMainLoopUntil(
      [&] {
        // Each look fetches the whole menu with blocking bus calls, so it is made at most twice a
        // second while the main loop turns freely in between.
        if (std::chrono::steady_clock::now() < nextLook) return false;
        nextLook = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
        menu = item.menu();
        return findItem(menu, text) != nullptr;
      },
      120);
  return menu;
}

TEST_F(StatusItemTest, TextFoundInAnImageIsInTheMenuAndCopiedFromIt) {
  ASSERT_TRUE(watcher.waitUntilOwned());
  const auto image = writeTextImage(home.home() / "notes.png", "Quarterly planning notes");
  ASSERT_FALSE(image.empty());
  Program program({});
  auto item = waitForItem();
  ASSERT_TRUE(item);
  // The editor shows the image and its text is recognised; the first history line follows.
  const auto menu = openAndWaitForText(*item, image, "Quarterly planning notes");
  ASSERT_TRUE(findItem(menu, "Quarterly planning notes")) << readFile(logFile);
  const MenuItem* line = findItem(menu, "Quarterly planning notes");
  EXPECT_TRUE(line->enabled);
  // The lines below it are still empty.
  std::size_t empty = 0;
  // One of the five places is now taken, which leaves four.
  for (const auto& entry : menu) empty += entry.label == "(Empty)";
  EXPECT_EQ(empty, 4u);

  item->click(line->id);
  // The count is of the whole line: 9 + 1 + 8 + 1 + 5 = 24, with both spaces.
  waitForLog("bezel [check]: 24 chars Copied");
  EXPECT_EQ(run("xclip -selection clipboard -o"), "Quarterly planning notes");
  EXPECT_TRUE(runMainLoopUntil(
      [&] { return SettingsStore(home.configHome() / "pictova" / "settings.json").readBool("text-detected-seen", false); },
      10));
  // What was found in a screenshot stays out of the shell's log lines.
  EXPECT_EQ(logCount("Status menu: copy-detected-text"), 1u);

  Program quit({"quit"});
  EXPECT_EQ(waitForExit(quit), 0);
  EXPECT_EQ(waitForExit(program), 0);
}

TEST_F(StatusItemTest, AfterACopyWithTextTheHintPointsToTheMenuUntilTheUserHasSeenIt) {
  testing::FakeNotificationServer notifications;
  // Like the watcher, the notification server must own its name before the program can send it
  // anything.
  ASSERT_TRUE(notifications.waitUntilOwned());
  ASSERT_TRUE(watcher.waitUntilOwned());
  const auto image = writeTextImage(home.home() / "notes.png", "Quarterly planning notes");
  Program program({});
  auto item = waitForItem();
  ASSERT_TRUE(item);
  ASSERT_TRUE(findItem(openAndWaitForText(*item, image, "Quarterly planning notes"), "Quarterly planning notes"))
      << readFile(logFile);
  // Copy in the editor, as the user does; the editor closes and the hint comes.
  // The editor just shown has the focus (a prewarmed one waits unseen beside it).
  std::string window;
  ASSERT_TRUE(runMainLoopUntil(
      [&] {
        // The focus may not have reached the editor yet, so both the window and its title are
        // asked for again on each pass.
        window = run("xdotool getactivewindow 2>/dev/null");
        return run("xdotool getwindowname " + window + " 2>/dev/null").find(" - Pictova") != std::string::npos;
      },
      30));
  ASSERT_EQ(std::system("sleep 0.5; xdotool key ctrl+c"), 0);
  ASSERT_TRUE(runMainLoopUntil([&] { return !notifications.notifications().empty(); }, 60)) << readFile(logFile);
  const auto hint = notifications.notifications().front();
  EXPECT_EQ(hint.summary, "Text found in your screenshot");
  // Notification actions are a flat list in which each key is followed by its label. For {"k",
  // "Got it"} the label is found at index 1 and the key to invoke is the entry before it, "k".
  // That is why the label may not be the first entry.
  const auto gotIt = std::find(hint.actions.begin(), hint.actions.end(), "Got it");
  ASSERT_NE(gotIt, hint.actions.end());
  ASSERT_NE(gotIt, hint.actions.begin());
  const std::string settingsFile = (home.configHome() / "pictova" / "settings.json").string();
  // Showing the hint does not count as seeing it; the setting changes only after the user's
  // answer.
  EXPECT_FALSE(SettingsStore(settingsFile).readBool("text-detected-seen", false));
  // "Got it": the hint is not offered again.
  notifications.invoke(hint, *(gotIt - 1));
  EXPECT_TRUE(runMainLoopUntil([&] { return SettingsStore(settingsFile).readBool("text-detected-seen", false); }, 10))
      << readFile(logFile);
  waitForLog("Command \"detected-text-hint-seen\"");

  Program quit({"quit"});
  EXPECT_EQ(waitForExit(quit), 0);
  EXPECT_EQ(waitForExit(program), 0);
}

}  // namespace
}  // namespace pictova
