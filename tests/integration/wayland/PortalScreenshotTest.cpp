// Screenshots through the real desktop portal of a nested sway (xdg-desktop-portal with its
// wlroots and GTK backends on a private bus), beside grim's picture of the same screen.
#include <gtest/gtest.h>

#include <gio/gio.h>

#include <set>
#include <thread>

#include "NestedSway.h"
#include "PortalStack.h"
#include "PrivateSessionBus.h"
#include "TestPattern.h"
#include "capture/portal/PortalScreenshot.h"
#include "image/ImageDecoder.h"
#include "support/TestEnvironment.h"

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

TEST(PortalScreenshot, ANonInteractiveGrabHasGrimsPixelsAndLeavesNoFileBehind) {
  ScopedHome home;
  const auto pattern = writeTestPattern(home.home(), 1024, 640);
  NestedSway sway(1024, 640, pattern);
  ASSERT_TRUE(sway.ready()) << sway.error();
  PortalStack portal(sway);
  ASSERT_TRUE(portal.ready()) << portal.error();

  std::string error;
  ASSERT_TRUE(PortalScreenshot::available(portal.bus(), &error)) << error;
  ResponseWatcher watcher(portal.bus());

  // Off the main thread, as the program grabs.
  std::optional<PixelBuffer> picture;
  PortalScreenshot::Outcome outcome = PortalScreenshot::Outcome::failed;
  std::thread worker([&] { picture = PortalScreenshot(portal.bus()).grab(false, &error, &outcome); });
  worker.join();
  ASSERT_TRUE(picture) << error;
  EXPECT_EQ(outcome, PortalScreenshot::Outcome::captured);

  const auto grimFile = home.home() / "grim.png";
  ASSERT_EQ(sway.run("grim '" + grimFile.string() + "'"), 0);
  const auto grim = decodeImageFile(grimFile);
  ASSERT_TRUE(grim) << grim.message;
  const PixelBuffer& seen = grim.image->pixels;
  ASSERT_EQ(picture->width(), seen.width());
  ASSERT_EQ(picture->height(), seen.height());
  int different = 0;
  std::set<std::uint32_t> colours;
  for (int y = 0; y < seen.height(); ++y)
    for (int x = 0; x < seen.width(); ++x) {
      const std::uint8_t* a = picture->pixel(x, y);
      const std::uint8_t* b = seen.pixel(x, y);
      different += a[0] != b[0] || a[1] != b[1] || a[2] != b[2] || a[3] != 255;
      if (colours.size() < 1000) colours.insert(std::uint32_t(a[0]) << 16 | std::uint32_t(a[1]) << 8 | a[2]);
    }
  EXPECT_EQ(different, 0);
  EXPECT_GE(colours.size(), 1000u) << "the screen showed too little to compare";

  // The portal named its file in the answer; the grab removed it.
  ASSERT_TRUE(runMainLoopUntil([&] { return !watcher.uris().empty(); }));
  ASSERT_EQ(watcher.uris().size(), 1u);
  const portal::CharPtr written(g_filename_from_uri(watcher.uris().front().c_str(), nullptr, nullptr));
  ASSERT_TRUE(written) << watcher.uris().front();
  EXPECT_FALSE(std::filesystem::exists(written.get())) << written.get();
}

TEST(PortalScreenshot, WithoutAPortalOnTheBusItSaysSo) {
  ScopedHome home;
  PrivateSessionBus bus(home.home());
  ASSERT_TRUE(bus.ready()) << bus.error();
  const std::string expected = "no desktop portal on the session bus (org.freedesktop.portal.Desktop)";

  std::string error;
  EXPECT_FALSE(PortalScreenshot::available(bus.connection(), &error));
  EXPECT_EQ(error, expected);

  error.clear();
  PortalScreenshot::Outcome outcome = PortalScreenshot::Outcome::captured;
  EXPECT_FALSE(PortalScreenshot(bus.connection()).grab(false, &error, &outcome));
  EXPECT_EQ(outcome, PortalScreenshot::Outcome::failed);
  EXPECT_EQ(error, expected);
}

}  // namespace
}  // namespace pictova::testing
