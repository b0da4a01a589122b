// Canvas size, window growth and placement.

#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "editor/EditorRenderSettings.h"
#include "editor/EditorWindowSizing.h"
#include "image/EditorImageState.h"

namespace pictova::testing {
namespace {

// Checks the canvas size worked out from image and settings, and when the window grows or moves.
// Updates go through a host that stores what it is told: the frame set by one update is the frame
// the next one reads, so a test can chain updates and play the user's move by writing the frame
// directly. The placement rule is also checked alone through placedFrame, which needs no host.
class RecordingCanvasHost final : public EditorCanvasHost {
 public:
  void setCanvasSize(double width, double height) override { canvas = {width, height}; }
  std::optional<DesktopRect> windowFrame() const override { return frame; }
  void setWindowFrame(const DesktopRect& f) override {
    frame = f;
    ++frameChanges;
  }
  std::vector<MonitorArea> monitors() const override { return screens; }
  std::optional<DesktopPoint> pointerPosition() const override { return pointer; }

  std::optional<std::pair<double, double>> canvas;
  std::optional<DesktopRect> frame = DesktopRect{10, 20, 800, 500};
  int frameChanges = 0;
  // Two monitors side by side; the first has a panel of 30 points at the top.
  std::vector<MonitorArea> screens = {{{0, 0, 1920, 1080}, {0, 30, 1920, 1050}},
                                      {{1920, 0, 2560, 1440}, {1920, 0, 2560, 1440}}};
  std::optional<DesktopPoint> pointer = DesktopPoint{100, 100};
};

// Only the size in points is filled in, since sizing is expected to need nothing else. Original
// and current image are the same object, as before any edit.
EditorImageState imageOf(double width, double height) {
  EditorImageState state;
  auto image = std::make_shared<DecodedImage>();
  image->pointWidth = width;
  image->pointHeight = height;
  state.originalImage = image;
  state.currentImage = image;
  return state;
}

// The inset is enabled and the watermark text is set in every case, so a test that wants no inset
// passes 0 or clears insetEnabled afterwards, and the watermark flag alone decides about the extra
// line.
EditorRenderSettings settings(int padding, int inset, bool watermark, const std::string& ratio = "auto") {
  EditorRenderSettings s;
  s.properties.paddingValue = padding;
  s.properties.insetValue = inset;
  s.properties.insetEnabled = true;
  s.properties.isWatermarkEnabled = watermark;
  s.properties.watermarkText = "Pictova";
  s.properties.ratioValue = ratio;
  return s;
}

struct CanvasCase {
  const char* name;
  double width, height;
  EditorRenderSettings settings;
  double canvasWidth, canvasHeight;
};

TEST(EditorWindowSizingTest, TheCanvasFollowsTheImageAndTheSettings) {
  EditorRenderSettings insetOff = settings(40, 20, false);
  insetOff.properties.insetEnabled = false;
  // Padding and inset count on both sides: 1000 + 2 * (40 + 20) = 1120 and 500 + 120 = 620. The
  // watermark line adds 25 to the height only. A ratio enlarges the canvas and never crops it
  // here: 1120 * 9 / 16 = 630 is more than 620, so the height grows. An exact size replaces the
  // computed one.
  const CanvasCase cases[] = {
      {"padding and inset", 1000, 500, settings(40, 20, false), 1120, 620},
      {"with the watermark line", 1000, 500, settings(40, 20, true), 1120, 645},
      {"inset switched off counts as none", 1000, 500, insetOff, 1080, 580},
      {"wide image drawn 2000 wide", 3000, 1500, settings(0, 0, false), 2000, 1000},
      {"ratio 16:9", 1000, 500, settings(40, 20, false, "16:9"), 1120, 630},
      {"exact size", 1000, 500, settings(40, 20, false, "1920x1080"), 1920, 1080},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingCanvasHost host;
    EditorWindowSizing sizing(host);
    const auto state = imageOf(c.width, c.height);
    const auto size = sizing.updateWebViewSize(c.settings, state);
    ASSERT_TRUE(size);
    ASSERT_TRUE(host.canvas);
    EXPECT_DOUBLE_EQ(host.canvas->first, c.canvasWidth);
    EXPECT_DOUBLE_EQ(host.canvas->second, c.canvasHeight);
  }
}

TEST(EditorWindowSizingTest, WithoutAnImageNothingIsSized) {
  RecordingCanvasHost host;
  EditorWindowSizing sizing(host);
  EXPECT_FALSE(sizing.updateForLoad(settings(40, 20, false), EditorImageState{}));
  EXPECT_FALSE(host.canvas);
  EXPECT_EQ(host.frameChanges, 0);
}

// An empty placed means that the window must be left alone, which differs from being given its old
// frame again. An empty anchor means that no point is known to choose a monitor by.
struct PlacementCase {
  const char* name;
  DesktopRect window;
  double minWidth, minHeight;
  std::optional<DesktopPoint> anchor;
  std::optional<DesktopRect> placed;
};

TEST(EditorWindowSizingTest, ASmallWindowGrowsAndIsCentredAboveTheMiddleOfItsMonitor) {
  const std::vector<MonitorArea> monitors = {{{0, 0, 1920, 1080}, {0, 30, 1920, 1050}},
                                             {{1920, 0, 2560, 1440}, {1920, 0, 2560, 1440}}};
  // The first work area has its centre at (960, 555). A window of 1470 x 770 starts at 960 - 735 =
  // 225 and, raised by 80, at 555 - 385 - 80 = 90. Both sides take the minimum once one is too
  // small, so the height of 900 becomes 770. For 1500 x 1000 the top would be 555 - 500 - 80 =
  // -25, so it is held at 30, below the panel.
  const PlacementCase cases[] = {
      {"large enough: left alone", {10, 20, 1500, 1000}, 1470, 770, DesktopPoint{100, 100}, std::nullopt},
      {"too narrow: grows on the first monitor",
       {10, 20, 800, 900},
       1470,
       770,
       DesktopPoint{100, 100},
       DesktopRect{225, 30 + 525 - 385 - 80, 1470, 770}},
      {"on the second monitor",
       {10, 20, 800, 500},
       1200,
       600,
       DesktopPoint{3000, 700},
       DesktopRect{1920 + 1280 - 600, 720 - 300 - 80, 1200, 600}},
      {"outside every monitor: grows where it is", {10, 20, 800, 500}, 1200, 600, DesktopPoint{-50, -50},
       DesktopRect{10, 20, 1200, 600}},
      {"no pointer known", {10, 20, 800, 500}, 1200, 600, std::nullopt, DesktopRect{10, 20, 1200, 600}},
      {"higher than the centre allows: its title bar stays on screen",
       {10, 20, 800, 500},
       1500,
       1000,
       DesktopPoint{100, 100},
       DesktopRect{210, 30, 1500, 1000}},
      {"larger than the work area: fits it",
       {10, 20, 800, 500},
       2000,
       1100,
       DesktopPoint{100, 100},
       DesktopRect{0, 30, 1920, 1050}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ImageSize size(0, 0, "auto", "", 100, 100, false);
    // The minimums are written over after construction, so the rows can use sizes that do not
    // depend on how an image leads to them.
    size.minWindowWidth = c.minWidth;
    size.minWindowHeight = c.minHeight;
    EXPECT_EQ(EditorWindowSizing::placedFrame(c.window, size, monitors, c.anchor), c.placed);
  }
}

TEST(EditorWindowSizingTest, TheCaptureMonitorWinsOverThePointer) {
  RecordingCanvasHost host;
  EditorWindowSizing sizing(host);
  sizing.setCapturePosition(DesktopPoint{2500, 300});
  // 1000 x 500 with padding 40 and inset 20 wants a window of 1470 x 770.
  sizing.updateForLoad(settings(40, 20, false), imageOf(1000, 500));
  ASSERT_TRUE(host.frame);
  EXPECT_EQ(*host.frame, (DesktopRect{1920 + 1280 - 735, 720 - 385 - 80, 1470, 770}));

  // Without a capture position the pointer's monitor is used.
  sizing.setCapturePosition(std::nullopt);
  // The first update left the window at 1470 x 770, which is large enough to be left alone. It is
  // made small again so that the second update has a reason to place it.
  host.frame = DesktopRect{0, 0, 300, 300};
  sizing.updateForLoad(settings(40, 20, false), imageOf(1000, 500));
  EXPECT_EQ(*host.frame, (DesktopRect{960 - 735, 30 + 525 - 385 - 80, 1470, 770}));
}

TEST(EditorWindowSizingTest, ANewWindowLargeEnoughIsPlacedOnTheCaptureMonitorOnceAndThenLeftWhereTheUserPutsIt) {
  RecordingCanvasHost host;
  // A new window of the initial size, where a new window starts, and a capture that fits it.
  host.frame = DesktopRect{0, 0, 1200, 600};
  EditorWindowSizing sizing(host);
  sizing.setCapturePosition(DesktopPoint{2500, 300});
  // The window keeps its size of 1200 x 600, as the small image asks for no more; only its
  // position changes.
  sizing.updateForLoad(settings(0, 0, false), imageOf(200, 100));
  ASSERT_EQ(host.frameChanges, 1) << "a new window stays where it was made";
  EXPECT_EQ(*host.frame, (DesktopRect{1920 + 1280 - 600, 720 - 300 - 80, 1200, 600}));

  // The user moves it; the next image in the same window does not move it back.
  host.frame = DesktopRect{50, 60, 1200, 600};
  // The capture position is still set here, so only the memory of the first placement keeps the
  // window from jumping back.
  sizing.updateForLoad(settings(0, 0, false), imageOf(200, 100));
  EXPECT_EQ(host.frameChanges, 1);
  EXPECT_EQ(*host.frame, (DesktopRect{50, 60, 1200, 600}));

  // A first placement with no monitor under the capture leaves a large enough window alone.
  RecordingCanvasHost lost;
  lost.frame = DesktopRect{0, 0, 1200, 600};
  EditorWindowSizing nowhere(lost);
  nowhere.setCapturePosition(DesktopPoint{-500, -500});
  nowhere.updateForLoad(settings(0, 0, false), imageOf(200, 100));
  EXPECT_EQ(lost.frameChanges, 0);
}

TEST(EditorWindowSizingTest, NoWindowNoPlacement) {
  RecordingCanvasHost host;
  // With no frame to read, the canvas must still be sized and the size returned; only the
  // placement is skipped.
  host.frame.reset();
  EditorWindowSizing sizing(host);
  EXPECT_TRUE(sizing.updateForLoad(settings(40, 20, false), imageOf(1000, 500)));
  EXPECT_TRUE(host.canvas);
  EXPECT_EQ(host.frameChanges, 0);
}

}  // namespace
}  // namespace pictova::testing
