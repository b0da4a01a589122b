// The notification bezel on a real X server: where it appears, how long it stays, that it never
// takes the focus, and what it looks like with and without a compositor.

#include <gtk/gtk.h>
#include <pango/pangocairo.h>

#include <gtest/gtest.h>

#include "UiTestSupport.h"
#include "foundation/GLibMainQueue.h"
#include "foundation/ManualMainQueue.h"
#include "support/TestEnvironment.h"
#include "ui/BezelContentView.h"
#include "ui/BezelWindow.h"
#include "ui/GObjectPtr.h"
#include "ui/GtkBezelNotifier.h"
#include "ui/IconResources.h"
#include "ui/LiveBezels.h"
#include "ui/NotificationBezel.h"

namespace pictova::testing {
namespace {

constexpr int kScreenWidth = 1280;
constexpr int kScreenHeight = 800;
// Centred, its bottom edge 140 points above the screen's.
constexpr int kBezelX = kScreenWidth / 2 - 100;
// With the 200 by 200 square checked below, the bezel's top left corner comes to (540, 460): 1280
// / 2 - 100 across and 800 - 140 - 200 down. Both follow the screen size, so the two constants
// above can change without touching the pixel checks.
constexpr int kBezelY = kScreenHeight - 140 - 200;

// Takes a weak pointer because the set of live bezels lets go of a window once it has faded; an
// expired one simply counts as not visible. The widget's own mapped flag is not enough, so the GDK
// window must exist and be viewable too.
bool mappedAndViewable(const std::weak_ptr<BezelWindow>& window) {
  auto held = window.lock();
  if (!held || !gtk_widget_get_mapped(held->widget())) return false;
  GdkWindow* gdkWindow = gtk_widget_get_window(held->widget());
  return gdkWindow && gdk_window_is_viewable(gdkWindow);
}

// The shift picks the channel: 16 for red, 8 for green, 0 for blue. For 0xff8000 a shift of 8
// gives 0x80, that is 128.
std::uint8_t channel(std::uint32_t rgb, int shift) { return static_cast<std::uint8_t>((rgb >> shift) & 0xff); }
bool brightWhite(std::uint32_t rgb) { return channel(rgb, 16) > 200 && channel(rgb, 8) > 200 && channel(rgb, 0) > 200; }

class BezelTest : public ::testing::Test {
 protected:
  // Each test calls this itself instead of relying on SetUp, since the compositor's command line
  // differs between them; the empty default serves the tests that name none.
  void startDisplay(std::vector<std::string> compositor = {}) {
    PrivateDisplayOptions options = displayOptions(kScreenWidth, kScreenHeight, /*windowManager=*/true);
    options.compositor = std::move(compositor);
    display_.emplace(options);
    ASSERT_TRUE(display_->ready()) << display_->error();
  }
  // Reads the screen anew on every call, so it can stand in a wait condition. An empty answer
  // makes at() throw instead of passing for black.
  std::uint32_t pixel(int x, int y) const { return display_->screenPixels({x, y, 1, 1}).at(0); }
  std::vector<std::uint32_t> bezelPixels() const { return display_->screenPixels({kBezelX, kBezelY, 200, 200}); }

  // Declared before the display so that it is in place when the display starts and is destroyed
  // after it.
  ScopedHome home_;
  std::optional<PrivateDisplay> display_;
};

TEST_F(BezelTest, TwoBezelsShareTheirPlaceFadeOnTheirOwnTimersAndNeverTakeTheFocus) {
  startDisplay();
  FocusWindow focus;
  ASSERT_TRUE(focus.waitUntilFocused());

  ManualMainQueue queue;  // the times to live run on virtual time; the fades on the frame clock
  LiveBezels live;
  NotificationBezel bezel(queue, live);
  std::vector<std::string> hidden;
  auto first = bezel.show(BezelParameters::standard("Image Copied", loadIcon("check", 1)),
                          [&] { hidden.push_back("first"); });
  // Sets the second showing one virtual second after the first, so that their two seconds end at
  // 2.0 and 3.0 and the fades can be told apart.
  queue.advance(1.0);
  auto second = bezel.show(BezelParameters::standard("File Saved", loadIcon("check", 1)),
                           [&] { hidden.push_back("second"); });
  ASSERT_TRUE(runMainLoopUntil([&] { return mappedAndViewable(first->bezelWindow()) && mappedAndViewable(second->bezelWindow()); }));
  EXPECT_EQ(live.count(), 2u);
  // Both windows are expected at the very same origin: a new bezel lies over the older one and
  // does not push it aside.
  for (const auto& delegate : {first, second}) {
    GtkWidget* window = delegate->bezelWindow().lock()->widget();
    EXPECT_EQ(screenOrigin(window), std::make_pair(kBezelX, kBezelY));
    EXPECT_EQ(gtk_widget_get_allocated_width(window), 200);
    EXPECT_EQ(gtk_widget_get_allocated_height(window), 200);
  }
  // Asked in two ways, by the id of the focused window and by GTK's active flag, so that a change
  // seen by only one of them is caught too.
  EXPECT_EQ(focusedWindow(), focus.xid());
  EXPECT_TRUE(gtk_window_is_active(GTK_WINDOW(focus.widget())));

  // Two seconds after the first showing only the first fades out.
  queue.advance(0.999);
  // shouldFadeOut() is true while the bezel still waits for its fade and false once its time is
  // up. At 1.999 seconds the first still waits, at 2.0 it no longer does, and the second, then one
  // second old, is untouched.
  EXPECT_TRUE(first->shouldFadeOut());
  queue.advance(0.001);
  EXPECT_FALSE(first->shouldFadeOut());
  EXPECT_TRUE(second->shouldFadeOut());
  // The fade needs the real main loop for its frames, and the manual queue has to be emptied along
  // with it. Nothing calls advance() here, so the second bezel's time does not run on meanwhile.
  ASSERT_TRUE(runMainLoopUntil([&] {
    queue.runUntilIdle();
    return !hidden.empty();
  }));
  EXPECT_EQ(hidden, std::vector<std::string>{"first"});
  EXPECT_TRUE(first->bezelWindow().expired());  // released by the set once faded
  EXPECT_EQ(live.count(), 1u);
  EXPECT_TRUE(mappedAndViewable(second->bezelWindow()));

  queue.advance(1.0);  // two seconds after the second showing
  ASSERT_TRUE(runMainLoopUntil([&] {
    queue.runUntilIdle();
    return hidden.size() == 2;
  }));
  EXPECT_EQ(hidden, (std::vector<std::string>{"first", "second"}));
  EXPECT_EQ(live.count(), 0u);
  EXPECT_EQ(focusedWindow(), focus.xid());

  // A second hide does nothing, also after the bezel is gone.
  first->timeToLiveEnded();
  // Gives a completion queued by mistake the chance to run before the count is checked; without it
  // a second call could go unnoticed.
  queue.runUntilIdle();
  EXPECT_EQ(hidden.size(), 2u);
}

TEST_F(BezelTest, NotifierShowsTheBezelForTwoSecondsOnTheProgramsQueue) {
  startDisplay();
  LogCapture log;
  GtkBezelNotifier notifier(GLibMainQueue::shared());
  EditorNotifier& editor = notifier;
  UserNotifier& capture = notifier;
  // Taken before either bezel is shown, so the time measured at the end can only be longer than
  // the bezels' own, and the lower bound of two seconds holds.
  const double shownAt = GLibMainQueue::shared().uptime();
  editor.showBezel("Image Copied", "check");
  capture.showBezel("Screenshot failed", "no-image");
  EXPECT_EQ(LiveBezels::shared().count(), 2u);
  ASSERT_TRUE(runMainLoopUntil([] { return LiveBezels::shared().count() == 0; }, 10.0));
  EXPECT_GE(GLibMainQueue::shared().uptime() - shownAt, 2.0);
  EXPECT_EQ(log.linesContaining("bezel [check]: Image Copied").size(), 1u);
  EXPECT_EQ(log.linesContaining("bezel [no-image]: Screenshot failed").size(), 1u);
}

TEST_F(BezelTest, WithoutACompositorTheSquareIsOpaqueWithRoundCornersAndAWhiteIconAndMessage) {
  startDisplay();
  FocusWindow background;
  ASSERT_TRUE(background.waitUntilFocused());
  // The corners are compared with this colour later, so the background has to be painted before
  // the bezel covers it.
  ASSERT_TRUE(runMainLoopUntil([&] { return pixel(kBezelX + 100, kBezelY + 100) == background.rgb(); }));

  ManualMainQueue queue;
  LiveBezels live;
  auto parameters = BezelParameters::standard("Image Copied", loadIcon("check", 1));
  // No timer may start the fade while the pixels are read; the test ends the showing itself with
  // timeToLiveEnded().
  parameters.timeToLive = BezelTimeToLive::forever();
  // The NotificationBezel is a temporary that ends with this statement; the showing goes on
  // through the delegate and the live set.
  auto delegate = NotificationBezel(queue, live).show(parameters, [] {});
  // The square's middle edge row turns dark once the window is drawn.
  ASSERT_TRUE(runMainLoopUntil([&] { return channel(pixel(kBezelX + 100, kBezelY + 2), 16) < 80; }));
  // One capture serves all the checks, so they judge the same frame.
  const auto pixels = bezelPixels();
  // The pixels lie row after row, 200 to a row: at(100, 2) is element 2 * 200 + 100 = 500.
  const auto at = [&](int x, int y) { return pixels.at(static_cast<std::size_t>(y) * 200 + static_cast<std::size_t>(x)); };
  EXPECT_EQ(at(0, 0), background.rgb()) << "the corners are cut by the window's shape";
  EXPECT_EQ(at(199, 199), background.rgb());
  EXPECT_EQ(at(1, 100), at(100, 2)) << "the same dark material everywhere";
  EXPECT_LT(channel(at(1, 100), 16), 60);
  int whiteInIcon = 0;
  int lightInText = 0;
  // The rows tell icon and text apart: bright white counts above 150, the message from 156 to 181.
  // White at 80% gives about 204 over black and at most 216 over a material below 60, so the range
  // between 150 and 235 takes it in and leaves out both the material and pure white.
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 200; ++x) {
      const std::uint32_t rgb = at(x, y);
      if (y < 150 && brightWhite(rgb)) ++whiteInIcon;
      if (y > 155 && y < 182 && channel(rgb, 16) > 150 && channel(rgb, 16) < 235) ++lightInText;
      if (y >= 182 && x >= 20 && x < 180) {
        EXPECT_LT(channel(rgb, 16), 150) << "nothing below the message's bottom margin at " << x << "," << y;
      }
    }
  }
  EXPECT_GT(whiteInIcon, 400) << "the check mark and its ring";
  EXPECT_GT(lightInText, 100) << "the message in white at 80%";

  delegate->timeToLiveEnded();
  ASSERT_TRUE(runMainLoopUntil([&] {
    queue.runUntilIdle();
    return live.count() == 0;
  }));
  // An empty set is not proof that the window has left the screen; the background's colour at the
  // centre is.
  EXPECT_TRUE(runMainLoopUntil([&] { return pixel(kBezelX + 100, kBezelY + 100) == background.rgb(); }));
}

TEST_F(BezelTest, WithACompositorTheSquareIsTranslucentOverWhatIsBehind) {
  startDisplay({"xcompmgr", "-n"});
  FocusWindow background;
  ASSERT_TRUE(background.waitUntilFocused());
  ManualMainQueue queue;
  LiveBezels live;
  auto parameters = BezelParameters::standard("Compressed (245 KB)", loadIcon("compress-solid", 1));
  parameters.timeToLive = BezelTimeToLive::forever();
  auto delegate = NotificationBezel(queue, live).show(parameters, [] {});
  ASSERT_TRUE(delegate->bezelWindow().lock()->composited());
  // The limit is higher than in the test without a compositor, 150 against 80, because the
  // background adds to the red of the square.
  ASSERT_TRUE(runMainLoopUntil([&] { return channel(pixel(kBezelX + 100, kBezelY + 2), 16) < 150; }));
  const std::uint32_t edge = pixel(kBezelX + 100, kBezelY + 2);
  // Yellow shows through the dark square: red and green above the material's own, blue not.
  EXPECT_GT(channel(edge, 16), 50);
  EXPECT_GT(channel(edge, 8), 40);
  EXPECT_LT(channel(edge, 0), 40);
  EXPECT_EQ(pixel(kBezelX, kBezelY), background.rgb()) << "transparent corners";
  delegate->timeToLiveEnded();
  ASSERT_TRUE(runMainLoopUntil([&] {
    queue.runUntilIdle();
    return live.count() == 0;
  }));
}

TEST(BezelContentViewTest, LongMessagesShrinkToThirteenPointsAndShortOnesKeepEighteen) {
  GObjectPtr<PangoContext> context(pango_font_map_create_context(pango_cairo_font_map_get_default()));
  const BezelRect bounds{0, 0, 200, 200};
  struct Case {
    std::string message;
    double fontSize;
  };
  const Case cases[] = {
      {"Image Copied", 18},
      {"Compression Skipped\n(245 KB)", 18},
      {"The pixels are resisting, but your screenshot is safe. Make a tiny adjustment and try again.", 13},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    const BezelParameters parameters = BezelParameters::standard(c.message, std::nullopt);
    // The layout needs only a Pango context and the bounds, so this test runs without a display.
    const BezelLayout layout = BezelContentView(parameters).layout(context.get(), bounds);
    EXPECT_EQ(layout.fontSize, c.fontSize);
    // Together with the fixed lower edge at 180 this keeps the message from starting above 180 -
    // 76 = 104.
    EXPECT_LE(layout.textRect.height, 76);
    EXPECT_EQ(layout.textRect.maxY(), 180);
  }
}

TEST(IconResourcesTest, EveryBezelIconLoadsAtItsSizeForTheMonitorScale) {
  for (const char* name : {"check", "processing", "no-image", "compress-solid"}) {
    SCOPED_TRACE(name);
    for (int scale : {1, 2}) {
      const auto icon = loadIcon(name, scale);
      ASSERT_TRUE(icon);
      // The size in points stays 80 by 80 at either scale; only the pixbuf grows, to 160 pixels at
      // scale 2.
      EXPECT_EQ(icon->size, (BezelExtent{80, 80}));
      EXPECT_EQ(gdk_pixbuf_get_width(icon->pixbuf.get()), 80 * scale);
      EXPECT_TRUE(gdk_pixbuf_get_has_alpha(icon->pixbuf.get()));
    }
  }
  // Starts after the successful loads, so the two warnings counted are those of the refused names:
  // one unknown, one that climbs out of the icon folder.
  LogCapture log;
  EXPECT_FALSE(loadIcon("no-such-icon", 1));
  EXPECT_FALSE(loadIcon("../editor/viewer", 1));
  EXPECT_EQ(log.linesContaining("WARNING").size(), 2u);
}

}  // namespace
}  // namespace pictova::testing
