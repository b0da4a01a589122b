// Screenshots through the real desktop portal of a nested sway (xdg-desktop-portal with its
// wlroots and GTK backends on a private bus), beside grim's picture of the same screen.
#include <gtest/gtest.h>

#include <gio/gio.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

#include "NestedSway.h"
#include "PortalStack.h"
#include "PrivateSessionBus.h"
#include "TestPattern.h"
#include "capture/portal/PortalScreenshot.h"
#include "image/ImageDecoder.h"
#include "support/TestEnvironment.h"
#include "support/TestProcesses.h"

namespace pictova::testing {
namespace {

// The picture each Response signal on the bus named, as the test itself hears it.
class ResponseWatcher {
 public:
  explicit ResponseWatcher(GDBusConnection* bus)
      : bus_(bus),
        id_(g_dbus_connection_signal_subscribe(bus, nullptr, "org.freedesktop.portal.Request", "Response", nullptr,
                                               nullptr, G_DBUS_SIGNAL_FLAGS_NONE, &ResponseWatcher::onResponse, this,
                                               nullptr)) {}
  ~ResponseWatcher() { g_dbus_connection_signal_unsubscribe(bus_, id_); }

  const std::vector<std::string>& uris() const { return uris_; }

 private:
  static void onResponse(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters,
                         gpointer data) {
    guint32 code = 0;
    GVariant* results = nullptr;
    g_variant_get(parameters, "(u@a{sv})", &code, &results);
    const gchar* uri = nullptr;
    if (g_variant_lookup(results, "uri", "&s", &uri)) static_cast<ResponseWatcher*>(data)->uris_.push_back(uri);
    g_variant_unref(results);
  }

  GDBusConnection* bus_;
  guint id_;
  std::vector<std::string> uris_;
};

// Pixels of `part` that differ from `whole` at the same place, `part` lying at (left, top).
int differentPixels(const PixelBuffer& part, const PixelBuffer& whole, int left, int top) {
  int different = 0;
  for (int y = 0; y < part.height(); ++y)
    for (int x = 0; x < part.width(); ++x) {
      const std::uint8_t* a = part.pixel(x, y);
      const std::uint8_t* b = whole.pixel(left + x, top + y);
      different += a[0] != b[0] || a[1] != b[1] || a[2] != b[2] || a[3] != 255;
    }
  return different;
}

std::size_t colourCount(const PixelBuffer& pixels, std::size_t enough) {
  std::set<std::uint32_t> colours;
  for (int y = 0; y < pixels.height() && colours.size() < enough; ++y)
    for (int x = 0; x < pixels.width(); ++x) {
      const std::uint8_t* p = pixels.pixel(x, y);
      colours.insert(std::uint32_t(p[0]) << 16 | std::uint32_t(p[1]) << 8 | p[2]);
    }
  return colours.size();
}

// The nested sway showing the pattern, its portal, and grim's picture of the screen.
class PortalScreenshotTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(sway.ready()) << sway.error();
    ASSERT_TRUE(portal.ready()) << portal.error();
    const auto grimFile = home.home() / "grim.png";
    ASSERT_EQ(sway.run("grim '" + grimFile.string() + "'"), 0);
    auto decoded = decodeImageFile(grimFile);
    ASSERT_TRUE(decoded) << decoded.message;
    screen = std::move(decoded.image->pixels);
    ASSERT_GE(colourCount(screen, 1000), 1000u) << "the screen shows too little to compare";
  }

  // Grabs on a worker thread, as the program does.
  std::optional<PixelBuffer> grab(bool interactive, PortalScreenshot::Outcome* outcome) {
    std::optional<PixelBuffer> picture;
    std::thread worker([&] { picture = PortalScreenshot(portal.bus()).grab(interactive, &error, outcome); });
    worker.join();
    return picture;
  }

  // An interactive grab on a worker thread; once the portal's area chooser is up (it dims the
  // screen), the xdotool actions given play on the compositor's seat.
  std::optional<PixelBuffer> grabInteractively(const std::string& actions, PortalScreenshot::Outcome* outcome) {
    std::optional<PixelBuffer> picture;
    std::atomic<bool> done{false};
    std::thread worker([&] {
      PortalScreenshot screenshot(portal.bus());
      // Should the chooser never come up, the grab ends well before the test's own limit.
      screenshot.setDeadlines(std::chrono::seconds(5), std::chrono::seconds(90));
      picture = screenshot.grab(true, &error, outcome);
      done = true;
    });
    const auto probe = home.home() / "probe.png";
    const auto chooserShown = [&] {
      if (sway.run("grim -g '10,10 1x1' '" + probe.string() + "'") != 0) return false;
      const auto seen = decodeImageFile(probe);
      return seen && differentPixels(seen.image->pixels, screen, 10, 10) != 0;
    };
    const bool shown = pollUntil([&] { return done || chooserShown(); }, 60.0);
    const std::string play = "DISPLAY=" + sway.xDisplay() + " xdotool " + actions;
    const bool played = shown && !done && std::system(play.c_str()) == 0;
    const bool ended = pollUntil([&] { return done.load(); }, 100.0);
    worker.join();
    EXPECT_TRUE(shown && played && ended) << "the chooser did not come up, or the grab did not end: " << error;
    return picture;
  }

  ScopedHome home;
  NestedSway sway{1024, 640, writeTestPattern(home.home(), 1024, 640)};
  PortalStack portal{sway};
  PixelBuffer screen;
  std::string error;
};

TEST_F(PortalScreenshotTest, ANonInteractiveGrabHasGrimsPixelsAndLeavesNoFileBehind) {
  ASSERT_TRUE(PortalScreenshot::available(portal.bus(), &error)) << error;
  ResponseWatcher watcher(portal.bus());

  PortalScreenshot::Outcome outcome = PortalScreenshot::Outcome::failed;
  const auto picture = grab(false, &outcome);
  ASSERT_TRUE(picture) << error;
  EXPECT_EQ(outcome, PortalScreenshot::Outcome::captured);
  ASSERT_EQ(picture->width(), screen.width());
  ASSERT_EQ(picture->height(), screen.height());
  EXPECT_EQ(differentPixels(*picture, screen, 0, 0), 0);

  // The portal named its file in the answer; the grab removed it.
  ASSERT_TRUE(runMainLoopUntil([&] { return !watcher.uris().empty(); }));
  ASSERT_EQ(watcher.uris().size(), 1u);
  const portal::CharPtr written(g_filename_from_uri(watcher.uris().front().c_str(), nullptr, nullptr));
  ASSERT_TRUE(written) << watcher.uris().front();
  EXPECT_FALSE(std::filesystem::exists(written.get())) << written.get();
}

// The wlroots portal lets the user drag out an area (slurp): a drag on the compositor's seat
// while the grab waits gives that area.
TEST_F(PortalScreenshotTest, AnInteractiveGrabGivesTheAreaTheUserDragged) {
  PortalScreenshot::Outcome outcome = PortalScreenshot::Outcome::failed;
  const auto picture = grabInteractively(
      "mousemove 101 103 mousedown 1 sleep 0.1 mousemove 250 200 sleep 0.1 mousemove 401 303 sleep 0.1 mouseup 1",
      &outcome);
  ASSERT_TRUE(picture) << error;
  EXPECT_EQ(outcome, PortalScreenshot::Outcome::captured);
  // The chooser counts both ends of the drag.
  ASSERT_EQ(picture->width(), 301);
  ASSERT_EQ(picture->height(), 201);
  EXPECT_EQ(differentPixels(*picture, screen, 101, 103), 0);
}

// This portal ends a request whose chooser was dismissed with "other" rather than "cancelled":
// the grab ends at once, without a picture, and says so.
TEST_F(PortalScreenshotTest, EscapeInTheChooserEndsTheGrabWithoutAPicture) {
  PortalScreenshot::Outcome outcome = PortalScreenshot::Outcome::captured;
  EXPECT_FALSE(grabInteractively("key Escape", &outcome));
  EXPECT_EQ(outcome, PortalScreenshot::Outcome::refused);
  EXPECT_EQ(error, "the desktop portal could not take the screenshot");
}

// Every Close call to a portal request on the bus, as a monitor of the bus sees it.
class CloseCallMonitor {
 public:
  explicit CloseCallMonitor(const std::string& address) {
    connection_.reset(g_dbus_connection_new_for_address_sync(
        address.c_str(),
        GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                             G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr));
    if (!connection_) return;
    filter_ = g_dbus_connection_add_filter(connection_.get(), &CloseCallMonitor::onMessage, this, nullptr);
    const char* rules[] = {"type='method_call',interface='org.freedesktop.portal.Request',member='Close'", nullptr};
    const portal::VariantPtr reply(g_dbus_connection_call_sync(
        connection_.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus.Monitoring",
        "BecomeMonitor", g_variant_new("(^asu)", rules, 0u), nullptr, G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr));
    watching_ = reply != nullptr;
  }
  ~CloseCallMonitor() {
    if (connection_) {
      g_dbus_connection_remove_filter(connection_.get(), filter_);
      g_dbus_connection_close_sync(connection_.get(), nullptr, nullptr);
    }
  }

  bool watching() const { return watching_; }
  std::vector<std::string> paths() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return paths_;
  }

 private:
  // On GDBus's own thread.
  static GDBusMessage* onMessage(GDBusConnection*, GDBusMessage* message, gboolean incoming, gpointer data) {
    auto* self = static_cast<CloseCallMonitor*>(data);
    if (incoming && g_dbus_message_get_message_type(message) == G_DBUS_MESSAGE_TYPE_METHOD_CALL &&
        g_strcmp0(g_dbus_message_get_member(message), "Close") == 0) {
      const std::lock_guard<std::mutex> lock(self->mutex_);
      self->paths_.push_back(g_dbus_message_get_path(message) ? g_dbus_message_get_path(message) : "");
    }
    return message;
  }

  portal::ObjectPtr<GDBusConnection> connection_;
  guint filter_ = 0;
  bool watching_ = false;
  mutable std::mutex mutex_;
  std::vector<std::string> paths_;
};

// Nobody answers the chooser: past the grab's deadline the grab closes its request and says it
// ran out of time.
TEST_F(PortalScreenshotTest, AGrabPastItsDeadlineClosesItsRequest) {
  CloseCallMonitor monitor(portal.address());
  ASSERT_TRUE(monitor.watching());
  PortalScreenshot screenshot(portal.bus());
  screenshot.setDeadlines(std::chrono::seconds(5), std::chrono::seconds(2));
  PortalScreenshot::Outcome outcome = PortalScreenshot::Outcome::captured;
  EXPECT_FALSE(screenshot.grab(true, &error, &outcome));
  EXPECT_EQ(outcome, PortalScreenshot::Outcome::failed);
  EXPECT_EQ(error, "the desktop portal did not answer within 2 seconds");

  std::string sender = g_dbus_connection_get_unique_name(portal.bus()) + 1;
  std::replace(sender.begin(), sender.end(), '.', '_');
  ASSERT_TRUE(pollUntil([&] { return !monitor.paths().empty(); }, 10.0));
  ASSERT_EQ(monitor.paths().size(), 1u);
  EXPECT_EQ(monitor.paths().front().rfind("/org/freedesktop/portal/desktop/request/" + sender + "/", 0), 0u)
      << monitor.paths().front();
}

// Where the bus has no portal, or its portal offers no screenshots, both calls say which at once.
TEST(PortalScreenshot, WithoutScreenshotsOnTheBusItSaysWhy) {
  struct Case {
    const char* name;
    bool portal;  // the portal runs, without an Access backend
    const char* error;
  };
  const Case cases[] = {
      {"no portal", false, "no desktop portal on the session bus (org.freedesktop.portal.Desktop)"},
      {"no Screenshot", true, "the desktop portal offers no screenshots"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedHome home;
    std::optional<PrivateSessionBus> bare;
    std::optional<NestedSway> sway;
    std::optional<PortalStack> stack;
    GDBusConnection* bus = nullptr;
    if (c.portal) {
      sway.emplace(640, 400, writeTestPattern(home.home(), 640, 400));
      stack.emplace(*sway, PortalStack::Backends::withoutAccess);
      ASSERT_TRUE(stack->ready()) << stack->error();
      bus = stack->bus();
    } else {
      bare.emplace(home.home());
      ASSERT_TRUE(bare->ready()) << bare->error();
      bus = bare->connection();
    }

    std::string error;
    EXPECT_FALSE(PortalScreenshot::available(bus, &error));
    EXPECT_EQ(error, c.error);

    error.clear();
    PortalScreenshot::Outcome outcome = PortalScreenshot::Outcome::captured;
    EXPECT_FALSE(PortalScreenshot(bus).grab(false, &error, &outcome));
    EXPECT_EQ(outcome, PortalScreenshot::Outcome::failed);
    EXPECT_EQ(error, c.error);
  }
}

}  // namespace
}  // namespace pictova::testing
