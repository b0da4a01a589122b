// The capture service on a real X server (Xvfb, openbox where windows are picked), driven with
// xdotool as a user would.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <future>
#include <latch>

#include "CaptureTestSupport.h"
#include "PrivateDisplay.h"
#include "capture/UserNotifier.h"
#include "capture/x11/X11CapturePlatform.h"
#include "foundation/GLibMainQueue.h"
#include "foundation/ManualMainQueue.h"
#include "foundation/PrivateFolder.h"
#include "foundation/WorkerPool.h"
#include "support/TestEnvironment.h"

namespace pictova {
namespace {

using testing::PrivateDisplay;
using testing::PrivateDisplayOptions;
using testing::readPngFile;

// What one capture request heard back.
struct Outcome {
  // A count rather than a flag, so a test can tell a completion that came twice from one that came
  // once.
  int completions = 0;
  int willStarts = 0;
  std::optional<Uuid> startedID;
  // Empty both before completion and after a cancelled or failed capture; only completions tells
  // the two apart.
  std::optional<CaptureArtifact> artifact;
};

// Each test calls startDisplay for the screen layout it needs, starts a request with capture, and
// then plays the user through input. Results land in an Outcome that the test polls while it runs
// the main loop, since the overlays live on this thread.
class CaptureServiceTest : public ::testing::Test {
 protected:
  // Builds from the bottom up: the platform works on the worker pool and the service comes from
  // the platform. A test that must control time passes its own queue, and one that must stall the
  // work passes a worker count of 1.
  void startDisplay(PrivateDisplayOptions options, MainQueue& queue = GLibMainQueue::shared(), unsigned workers = 2) {
    PrivateFolder::resetForTesting();
    display_.emplace(std::move(options));
    ASSERT_TRUE(display_->ready()) << display_->error();
    workers_.emplace(queue, workers);
    platform_.emplace(*workers_);
    service_ = platform_->makeService(queue, notifier_);
  }

  void TearDown() override {
    // Reverse order of startDisplay, so nothing outlives what it was built on; the X server goes
    // after all its users.
    service_.reset();
    platform_.reset();
    workers_.reset();
    display_.reset();
    PrivateFolder::resetForTesting();
  }

  // Both callbacks hold the outcome by reference, so it must stay alive until the request has
  // ended.
  void capture(bool onlyWindow, Outcome& outcome) {
    service_->capture(
        onlyWindow,
        [&outcome](const Uuid& id) {
          ++outcome.willStarts;
          outcome.startedID = id;
        },
        [&outcome](std::optional<CaptureArtifact> artifact) {
          ++outcome.completions;
          outcome.artifact = std::move(artifact);
        });
  }

  // Runs xdotool against the display while the main loop keeps the overlays alive.
  void input(const std::string& xdotoolArguments) {
    // run blocks until xdotool exits, so it gets its own thread. On this one it would stop the
    // main loop, and the overlay could not react to the very input being sent.
    auto done = std::async(std::launch::async, [&] { return display_->run("xdotool " + xdotoolArguments); });
    // The zero-second wait only asks whether the thread is done, which keeps the loop turning
    // between checks.
    ASSERT_TRUE(testing::runMainLoopUntil(
        [&] { return done.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 20.0));
    EXPECT_EQ(done.get(), 0);
  }

  testing::ScopedHome home_;
  testing::LogCapture log_;
  LoggingUserNotifier notifier_;
  std::optional<PrivateDisplay> display_;
  std::optional<WorkerPool> workers_;
  std::optional<x11::X11CapturePlatform> platform_;
  std::unique_ptr<ScreenCaptureService> service_;
};

class RegionCaptureScaleTest : public CaptureServiceTest, public ::testing::WithParamInterface<int> {};

TEST_P(RegionCaptureScaleTest, DragWritesExactlyTheDrawnPixelsAtTheScaleAndItsDpi) {
  const int scale = GetParam();
  startDisplay(testing::displayOptions(1280, 800, false, scale));
  ASSERT_NE(display_->showWindow({"--pattern", "--override-redirect", "--geometry", "600x400+100+80"}), 0u);

  Outcome outcome;
  capture(false, outcome);
  // Checked with no loop run in between: willStart has to come before capture() returns.
  ASSERT_EQ(outcome.willStarts, 1);
  testing::runMainLoopFor(0.3);
  // The drag goes from (150, 130) to (350, 280), which makes 200x150 device pixels at either
  // scale.
  input("mousemove 150 130 mousedown 1 sleep 0.05 mousemove 250 200 sleep 0.05 mousemove 350 280 sleep 0.05 "
        "mouseup 1");
  ASSERT_TRUE(testing::runMainLoopUntil([&] { return outcome.completions > 0; }, 20.0));

  ASSERT_EQ(outcome.completions, 1);
  ASSERT_TRUE(outcome.artifact);
  const CaptureArtifact& artifact = *outcome.artifact;
  EXPECT_EQ(artifact.id, *outcome.startedID);
  EXPECT_EQ(artifact.pixelWidth, 200);
  EXPECT_EQ(artifact.pixelHeight, 150);
  EXPECT_DOUBLE_EQ(artifact.scale, scale);
  // Display space is in logical units, so device pixels are divided by the scale. At scale 2 the
  // drag becomes 75, 65 with size 100x75, while the PNG keeps its 200x150 pixels.
  EXPECT_EQ(artifact.rectInDisplaySpace, (Rect{150.0 / scale, 130.0 / scale, 200.0 / scale, 150.0 / scale}));
  EXPECT_TRUE(artifact.trace->event("pngEncodingCompleted"));

  auto png = readPngFile(artifact.fileURL);
  ASSERT_TRUE(png);
  // 72 at scale 1 and 144 at scale 2, so the image keeps its logical size when shown by its DPI.
  EXPECT_EQ(png->dpi, 72 * scale);
  ASSERT_EQ(png->pixels.width(), 200);
  ASSERT_EQ(png->pixels.height(), 150);
  // The window sits at (100, 80) and the drag starts at (150, 130), so the image's first pixel is
  // the pattern's (50, 50).
  EXPECT_EQ(testing::pixelsOffPattern(png->pixels, 0, 0, 200, 150, 50, 50), 0)
      << "pixels that differ from what the test drew";
  // Readable and writable by the owner alone, as the file holds screen contents.
  EXPECT_EQ(std::filesystem::status(artifact.fileURL).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

INSTANTIATE_TEST_SUITE_P(Scales, RegionCaptureScaleTest, ::testing::Values(1, 2));

TEST_F(CaptureServiceTest, TwoMonitorsDragStaysOnTheMonitorWhereItStarted) {
  // The primary monitor is on the right, so the left one lies at negative x in display space.
  startDisplay(testing::displayOptions(2560, 1024, false, 1, {{1280, 0, 1280, 1024}, {0, 0, 1280, 1024}}));
  ASSERT_NE(display_->showWindow({"--pattern", "--override-redirect", "--geometry", "600x400+1000+100"}), 0u);

  Outcome outcome;
  capture(false, outcome);
  testing::runMainLoopFor(0.3);
  // Starts at x 1100 on the left monitor and ends at 1400, past the border at 1280.
  input("mousemove 1100 200 mousedown 1 sleep 0.05 mousemove 1250 250 sleep 0.05 mousemove 1400 300 sleep 0.05 "
        "mouseup 1");
  ASSERT_TRUE(testing::runMainLoopUntil([&] { return outcome.completions > 0; }, 20.0));
  ASSERT_TRUE(outcome.artifact);
  // The origin is the primary monitor's corner, so x is 1100 - 1280 = -180. The width stops at the
  // border: 1280 - 1100 = 180, not the 300 that was dragged.
  EXPECT_EQ(outcome.artifact->rectInDisplaySpace, (Rect{-180, 200, 180, 100}));
  auto png = readPngFile(outcome.artifact->fileURL);
  ASSERT_TRUE(png);
  ASSERT_EQ(png->pixels.width(), 180);
  ASSERT_EQ(png->pixels.height(), 100);
  EXPECT_EQ(testing::pixelsOffPattern(png->pixels, 0, 0, 180, 100, 100, 100), 0);
}

TEST_F(CaptureServiceTest, WindowSelectionTakesTheFrontmostOfOverlappingWindows) {
  startDisplay(testing::displayOptions(1280, 800, true));
  ASSERT_NE(display_->showWindow({"--color", "ff0000", "--geometry", "500x400+100+100", "--title", "back"}), 0u);
  ASSERT_NE(display_->showWindow({"--color", "0000ff", "--geometry", "300x200+250+200", "--title", "front"}), 0u);

  Outcome outcome;
  capture(true, outcome);
  testing::runMainLoopFor(0.3);
  // The window under the pointer is highlighted at once; the click picks the front one.
  input("mousemove 320 280 sleep 0.1 click 1");
  ASSERT_TRUE(testing::runMainLoopUntil([&] { return outcome.completions > 0; }, 20.0));
  ASSERT_TRUE(outcome.artifact);
  auto png = readPngFile(outcome.artifact->fileURL);
  ASSERT_TRUE(png);
  // The front window with its decorations, no more.
  EXPECT_GE(png->pixels.width(), 300);
  EXPECT_LE(png->pixels.width(), 330);
  EXPECT_GE(png->pixels.height(), 200);
  EXPECT_LE(png->pixels.height(), 260);
  // Halfway across and 40 pixels up from the bottom is well inside the content, clear of the title
  // bar and borders.
  EXPECT_EQ(testing::rgbAt(png->pixels, png->pixels.width() / 2, png->pixels.height() - 40), 0x0000ffu);
}

TEST_F(CaptureServiceTest, DesktopClickKeepsTheOverlayAndEscapeCancelsOnce) {
  startDisplay(testing::displayOptions(1280, 800, true));
  ASSERT_NE(display_->showWindow({"--color", "00ff00", "--geometry", "300x200+100+100"}), 0u);

  Outcome outcome;
  capture(true, outcome);
  testing::runMainLoopFor(0.3);
  // The window covers roughly (100, 100) to (400, 300), so this click hits bare desktop.
  input("mousemove 1000 700 sleep 0.05 click 1");
  testing::runMainLoopFor(0.5);
  EXPECT_EQ(outcome.completions, 0);
  EXPECT_TRUE(service_->isSelecting());

  // The second Escape checks that a cancelled capture does not complete again; the loop run after
  // the first completion gives a repeat time to show up.
  input("key Escape sleep 0.05 key Escape");
  ASSERT_TRUE(testing::runMainLoopUntil([&] { return outcome.completions > 0; }, 20.0));
  testing::runMainLoopFor(0.3);
  EXPECT_EQ(outcome.completions, 1);
  EXPECT_FALSE(outcome.artifact);
  EXPECT_EQ(log_.linesContaining("window selection cancelled").size(), 1u);
  const auto traces = log_.linesContaining("editor-performance ");
  ASSERT_EQ(traces.size(), 1u);
  EXPECT_NE(traces[0].find("\"outcome\":\"cancelled-or-failed\""), std::string::npos);
  EXPECT_FALSE(service_->activeCaptureID());
}

TEST_F(CaptureServiceTest, SpaceSwitchesFromRegionToWindowSelectionWithinTheSameCapture) {
  startDisplay(testing::displayOptions(1280, 800, true));
  ASSERT_NE(display_->showWindow({"--color", "00ff00", "--geometry", "300x200+100+100"}), 0u);

  Outcome outcome;
  capture(false, outcome);
  testing::runMainLoopFor(0.3);
  input("mousemove 200 200 sleep 0.05 key space");
  // isSelecting is also true during region selection, so the log line is needed to know that the
  // switch has happened before the click is sent.
  ASSERT_TRUE(testing::runMainLoopUntil(
      [&] { return !log_.linesContaining("region selection switched to window capture").empty() &&
                   service_->isSelecting(); },
      10.0));
  // The switch keeps the capture's ID, and below willStarts is still 1: to the caller it is one
  // request.
  EXPECT_EQ(service_->activeCaptureID(), outcome.startedID);
  testing::runMainLoopFor(0.3);
  input("mousemove 250 200 sleep 0.05 click 1");
  ASSERT_TRUE(testing::runMainLoopUntil([&] { return outcome.completions > 0; }, 20.0));
  ASSERT_TRUE(outcome.artifact);
  EXPECT_EQ(outcome.willStarts, 1);
  EXPECT_EQ(outcome.artifact->id, *outcome.startedID);
  auto png = readPngFile(outcome.artifact->fileURL);
  ASSERT_TRUE(png);
  EXPECT_EQ(testing::rgbAt(png->pixels, png->pixels.width() / 2, png->pixels.height() - 40), 0x00ff00u);
}

TEST_F(CaptureServiceTest, SecondRequestWhileSelectingCompletesAtOnceWithoutWillStart) {
  startDisplay(testing::displayOptions(1024, 768));
  Outcome first;
  capture(false, first);
  testing::runMainLoopFor(0.2);
  ASSERT_TRUE(service_->isSelecting());

  Outcome second;
  // Asks for the other kind of selection on purpose: the running region selection must neither end
  // nor change mode.
  capture(true, second);
  EXPECT_EQ(second.completions, 1) << "answered before capture() returned";
  EXPECT_EQ(second.willStarts, 0);
  EXPECT_FALSE(second.artifact);
  EXPECT_EQ(service_->activeCaptureID(), first.startedID);
  EXPECT_TRUE(service_->isSelecting());
  EXPECT_EQ(first.completions, 0);

  input("key Escape");
  ASSERT_TRUE(testing::runMainLoopUntil([&] { return first.completions > 0; }, 20.0));
  EXPECT_FALSE(first.artifact);
}

TEST_F(CaptureServiceTest, ImageArrivingAfterTheTimeLimitIsDeletedAndTheCallerHearsNothingMore) {
  // Time on this queue moves only through advance(), so the time limit passes without a real wait.
  ManualMainQueue queue;
  // One worker, held busy, so the capture's work waits until the time limit has passed.
  startDisplay(testing::displayOptions(1024, 768), queue, 1);
  ASSERT_NE(display_->showWindow({"--pattern", "--override-redirect", "--geometry", "400x300+50+50"}), 0u);
  std::promise<void> release;
  // The job copies the shared future and so keeps its own hold on the state it waits for.
  std::shared_future<void> released = release.get_future().share();
  workers_->run([released] { released.wait(); });

  Outcome outcome;
  capture(false, outcome);
  testing::runMainLoopFor(0.3);
  // Not sent through input(), which runs only the GLib loop; here the manual queue has to be
  // drained during the drag as well.
  auto drag = std::async(std::launch::async, [&] {
    return display_->run("xdotool mousemove 100 100 mousedown 1 sleep 0.05 mousemove 300 250 sleep 0.05 mouseup 1");
  });
  // GTK's events come through the GLib loop; the service's own tasks through the manual queue.
  ASSERT_TRUE(testing::runMainLoopUntil(
      [&] {
        queue.runUntilIdle();
        return drag.wait_for(std::chrono::seconds(0)) == std::future_status::ready && !service_->isSelecting();
      },
      20.0));
  EXPECT_EQ(drag.get(), 0);
  queue.advance(0.05);  // the overlays are gone: the selection reaches the backend
  EXPECT_EQ(outcome.completions, 0);

  // The worker is still blocked, so the request ends by the time limit alone, with no artifact and
  // a message to the user.
  queue.advance(ScreenCaptureService::CAPTURE_TIMEOUT_SECONDS);
  EXPECT_EQ(outcome.completions, 1);
  EXPECT_FALSE(outcome.artifact);
  EXPECT_EQ(notifier_.lastText(), "Screenshot timed out");
  EXPECT_EQ(log_.linesContaining("capture timed out").size(), 1u);

  // Now the worker gets to the late capture. Its result has no request to go to, so the file has
  // to be deleted.
  release.set_value();
  ASSERT_TRUE(testing::runMainLoopUntil(
      [&] {
        queue.runUntilIdle();
        return !log_.linesContaining("deleted a capture that arrived after its capture had ended").empty();
      },
      20.0));
  // Gives a second completion the chance to appear before the count is checked again.
  queue.advance(1);
  EXPECT_EQ(outcome.completions, 1);
  int captures = 0;
  for (const auto& entry : std::filesystem::directory_iterator(PrivateFolder::path()))
    if (entry.path().filename().string().starts_with("Pictova-")) ++captures;
  EXPECT_EQ(captures, 0);
}

// The colour expected under the overlay: black at 32% leaves 68% of each channel, rounded. For
// 0xff that is 255 * 0.68 = 173.4, so 0xad.
std::uint32_t dimmed(std::uint32_t rgb) {
  auto channel = [&](int shift) {
    return static_cast<std::uint32_t>(std::lround(((rgb >> shift) & 0xff) * (1 - 0.32))) << shift;
  };
  return channel(16) | channel(8) | channel(0);
}

// Compares channel by channel, because a difference of the whole numbers would weigh red far above
// blue. With a tolerance of 2, 0xad matches 0xaf but not 0xb0.
bool closeTo(std::uint32_t a, std::uint32_t b, int tolerance) {
  for (int shift : {16, 8, 0})
    if (std::abs(static_cast<int>((a >> shift) & 0xff) - static_cast<int>((b >> shift) & 0xff)) > tolerance)
      return false;
  return true;
}

TEST_F(CaptureServiceTest, WithACompositorTheOverlayDimsTheLiveScreenAndNeverAppearsInTheCapture) {
  auto options = testing::displayOptions(1280, 800);
  options.compositor = {"xcompmgr", "-n"};
  startDisplay(options);
  const unsigned long window =
      display_->showWindow({"--pattern", "--override-redirect", "--geometry", "600x400+100+80"});
  ASSERT_NE(window, 0u);

  Outcome outcome;
  capture(false, outcome);
  testing::runMainLoopFor(0.4);  // past the fade-in
  ASSERT_TRUE(service_->isSelecting());
  EXPECT_TRUE(log_.linesContaining("screen copy for the overlay").empty()) << "no still copy with a compositor";
  // The window moves while the overlay is open: the screen under the overlay follows it, dimmed.
  // A still copy would keep showing the window where it was.
  input("windowmove " + std::to_string(window) + " 200 100");
  // This area lies inside the window both before and after the move, so only the pattern's offset
  // shows which position is on screen.
  const PixelRect probe{420, 300, 40, 30};
  std::vector<std::uint32_t> shown;
  // Turns an index, counted row by row, into a pattern position relative to the moved window at
  // (200, 100). Index 41 is column 1 of row 1, which gives pattern (221, 201).
  const auto expectedAt = [&](int i) {
    return dimmed(testing::patternColor(probe.x - 200 + i % probe.width, probe.y - 100 + i / probe.width));
  };
  // The move and the repaint take effect some time after xdotool returns, so the screen is read
  // again until the whole area matches.
  const bool followed = testing::runMainLoopUntil(
      [&] {
        shown = display_->screenPixels(probe);
        if (shown.size() != static_cast<std::size_t>(probe.width * probe.height)) return false;
        for (std::size_t i = 0; i < shown.size(); ++i)
          if (!closeTo(shown[i], expectedAt(static_cast<int>(i)), 2)) return false;
        return true;
      },
      10.0);
  EXPECT_TRUE(followed) << "screen shows " << std::hex << (shown.empty() ? 0u : shown[0]) << ", dimmed pattern is "
                        << expectedAt(0);

  input("mousemove 250 130 mousedown 1 sleep 0.05 mousemove 350 200 sleep 0.05 mousemove 450 280 sleep 0.05 "
        "mouseup 1");
  ASSERT_TRUE(testing::runMainLoopUntil([&] { return outcome.completions > 0; }, 20.0));
  ASSERT_TRUE(outcome.artifact);
  auto png = readPngFile(outcome.artifact->fileURL);
  ASSERT_TRUE(png);
  ASSERT_EQ(png->pixels.width(), 200);
  ASSERT_EQ(png->pixels.height(), 150);
  // The offsets come from the moved window: 250 - 200 = 50 and 130 - 100 = 30. The pattern is
  // compared undimmed, so overlay pixels in the file would count as differences.
  EXPECT_EQ(testing::pixelsOffPattern(png->pixels, 0, 0, 200, 150, 50, 30), 0)
      << "pixels that differ from what the window drew (the overlay's dimming or outline)";
}

TEST_F(CaptureServiceTest, WithACompositorAWindowCaptureHoldsItsOwnPixelsEvenWhereCoveredAndNoShadow) {
  auto options = testing::displayOptions(1280, 800, true);
  options.compositor = {"xcompmgr", "-c"};  // with shadows around windows
  startDisplay(options);
  const unsigned long target = display_->showWindow({"--pattern", "--geometry", "400x300+200+150", "--title", "target"});
  ASSERT_NE(target, 0u);
  // The frame's size depends on the window manager's theme, so it is asked for rather than
  // assumed.
  const auto extents = display_->frameExtents(target);
  ASSERT_TRUE(extents);
  const auto [left, right, top, bottom] = *extents;
  // Another window lies over part of the target's content.
  ASSERT_NE(display_->showWindow({"--color", "ff00ff", "--override-redirect", "--geometry", "200x150+420+300"}), 0u);

  Outcome outcome;
  capture(true, outcome);
  testing::runMainLoopFor(0.4);
  // This point is on the target but left of and above the covering window, which starts at (420,
  // 300).
  input("mousemove 260 220 sleep 0.1 click 1");
  ASSERT_TRUE(testing::runMainLoopUntil([&] { return outcome.completions > 0; }, 20.0));
  ASSERT_TRUE(outcome.artifact);
  auto png = readPngFile(outcome.artifact->fileURL);
  ASSERT_TRUE(png);
  // The window and its title bar, no shadow around them.
  ASSERT_EQ(png->pixels.width(), 400 + left + right);
  ASSERT_EQ(png->pixels.height(), 300 + top + bottom);
  // Skips the frame by starting at (left, top) and then checks the full 400x300 content, including
  // the part under the magenta window. A plain copy of the screen would fail there.
  EXPECT_EQ(testing::pixelsOffPattern(png->pixels, left, top, 400, 300, 0, 0), 0)
      << "pixels of the window's content that differ from what it drew; at its top-left " << std::hex
      << testing::rgbAt(png->pixels, left, top) << " for " << testing::patternColor(0, 0) << ", at the image's centre "
      << testing::rgbAt(png->pixels, png->pixels.width() / 2, png->pixels.height() / 2);
}

}  // namespace
}  // namespace pictova
