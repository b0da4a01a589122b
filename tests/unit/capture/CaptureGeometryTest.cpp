/*
 * Checks the coordinate arithmetic, timing and input handling of screen capture against made-up
 * screens, windows and clock times. Screens are described in root pixels, and makeScreen derives
 * their frame in points, so the tests can follow a rectangle from a screen's own points to display
 * points and back to root pixels. The two selection views get their mouse and key calls directly
 * and answer through callbacks that collect results in vectors. Drawing is checked by painting a
 * view into an in-memory cairo image and reading single pixels. The gate, the fade and the views
 * keep state between calls, so the order of calls within a test matters.
 */
#include <gtest/gtest.h>

#include <cairo.h>

#include "capture/CaptureGenerationGate.h"
#include "capture/CaptureSelection.h"
#include "capture/OverlayFade.h"
#include "capture/RegionSelectionView.h"
#include "capture/ScreenPixels.h"
#include "capture/SelectableWindow.h"
#include "capture/WindowSelectionView.h"

namespace pictova {
namespace {

// Builds a screen from its root pixel rectangle. primaryPixelOrigin is where the primary monitor
// starts in root pixels, and it becomes the zero point of the frame in points.
CaptureScreen makeScreen(std::uint32_t id, PixelRect pixels, double scale, Point primaryPixelOrigin = {0, 0}) {
  CaptureScreen screen;
  screen.displayID = id;
  screen.pixelFrame = pixels;
  screen.scale = scale;
  // Subtract the primary's origin before dividing, because both are in pixels. A screen at root
  // (0, 0) with the primary at (1280, 600) and scale 1 gets the frame origin (-1280, -600).
  screen.frame = {(pixels.x - primaryPixelOrigin.x) / scale, (pixels.y - primaryPixelOrigin.y) / scale,
                  pixels.width / scale, pixels.height / scale};
  return screen;
}

TEST(CaptureGenerationGateTest, AdmitsOneCaptureAndEndsItExactlyOnce) {
  CaptureGenerationGate gate;
  const Uuid first = Uuid::generate();
  const Uuid second = Uuid::generate();
  EXPECT_TRUE(gate.begin(first));
  EXPECT_FALSE(gate.begin(second));
  EXPECT_TRUE(gate.isActive(first));
  EXPECT_FALSE(gate.isActive(second));
  // Ending with an identifier that is not the active one is refused and must leave the active
  // capture alone, which the successful end of the first one on the next line confirms.
  EXPECT_FALSE(gate.end(second));
  EXPECT_TRUE(gate.end(first));
  EXPECT_FALSE(gate.end(first));
  // The identifier refused earlier is accepted now, so a refusal leaves no mark and an ended
  // capture frees the gate.
  EXPECT_TRUE(gate.begin(second));
}

TEST(CaptureSelectionTest, PixelSizeFollowsTheScaleAndRectanglesFollowTheScreen) {
  struct Case {
    double scale;
    Rect local;
    PixelRect expectedPixels;
  };
  // Edges are rounded outwards, not the size. In the last row the top edge 20.25 * 2 = 40.5 goes
  // down to 40 and the bottom edge 23.25 * 2 = 46.5 goes up to 47, giving height 7, while the
  // horizontal edges 21 and 27 are already whole and give width 6.
  const Case cases[] = {
      {1.0, {10, 20, 100, 50}, {10, 20, 100, 50}},
      {2.0, {10, 20, 100, 50}, {20, 40, 200, 100}},
      {1.5, {10, 20, 100, 50}, {15, 30, 150, 75}},
      {2.0, {10.5, 20.25, 3, 3}, {21, 40, 6, 7}},  // partly covered pixels are kept
  };
  for (const auto& c : cases) {
    // The pixel size grows with the scale, so each case has the same 1920 x 1080 point frame and
    // the selections fit inside it.
    const CaptureScreen screen = makeScreen(0, {0, 0, static_cast<int>(1920 * c.scale), static_cast<int>(1080 * c.scale)}, c.scale);
    const auto selection = CaptureSelection::make(screen, c.local);
    ASSERT_TRUE(selection);
    EXPECT_EQ(selection->rootPixelRect(), c.expectedPixels) << "scale " << c.scale;
    // Display space equals local space here only because the screen's frame starts at (0, 0).
    EXPECT_EQ(selection->rectInDisplaySpace, c.local);
  }
}

TEST(CaptureSelectionTest, AMonitorLeftOfAndAboveThePrimaryGivesNegativeDisplayCoordinates) {
  // Primary at root (1280, 600); the other monitor at root (0, 0).
  const CaptureScreen other = makeScreen(1, {0, 0, 1280, 600}, 1, {1280, 600});
  const auto selection = CaptureSelection::make(other, {100, 50, 200, 100});
  ASSERT_TRUE(selection);
  // The frame origin (-1280, -600) plus the local (100, 50) gives (-1180, -550). The root pixel
  // rectangle below stays positive because it counts from the screen's pixelFrame, which starts at
  // 0.
  EXPECT_EQ(selection->rectInDisplaySpace, (Rect{-1180, -550, 200, 100}));
  EXPECT_EQ(selection->rectInLocalDisplaySpace, (Rect{100, 50, 200, 100}));
  EXPECT_EQ(selection->rootPixelRect(), (PixelRect{100, 50, 200, 100}));
}

TEST(ScreenPixelsTest, CopiesThePartInsideAsOpaqueRGBA) {
  auto pixels = ScreenPixels::create({100, 50, 4, 3});
  ASSERT_TRUE(pixels);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x) {
      // Each pixel takes four bytes in the order blue, green, red, unused. The values encode the
      // position, so a wrong row, column or channel order shows up in the copy.
      std::uint8_t* p = pixels->row(y) + x * 4;
      p[0] = static_cast<std::uint8_t>(x);       // blue
      p[1] = static_cast<std::uint8_t>(y);       // green
      p[2] = static_cast<std::uint8_t>(10 + x);  // red
      p[3] = 0;                                  // unused byte
    }
  // The buffer covers root x 100 to 104 and y 50 to 53, ends excluded. The request starts at (102,
  // 51), so 2 x 2 pixels remain after clipping.
  const auto copy = pixels->copyRGBA({102, 51, 10, 10});  // runs off the right and bottom
  ASSERT_TRUE(copy);
  ASSERT_EQ(copy->width(), 2);
  ASSERT_EQ(copy->height(), 2);
  const std::uint8_t* p = copy->pixel(1, 1);  // root (103, 52) = local (3, 2)
  // Red comes first in the copy: 10 + 3 = 13, then green 2 and blue 3. Alpha is 255 although the
  // source byte was 0.
  EXPECT_EQ(p[0], 13);
  EXPECT_EQ(p[1], 2);
  EXPECT_EQ(p[2], 3);
  EXPECT_EQ(p[3], 255);
  // This rectangle ends at (50, 50) and does not touch the buffer, so the result is empty, not an
  // image of size zero.
  EXPECT_FALSE(pixels->copyRGBA({0, 0, 50, 50}));

  // The same part in place: its first pixel is root (102, 51), rows a whole copy apart.
  const auto view = pixels->view({102, 51, 10, 10});
  ASSERT_TRUE(view);
  EXPECT_EQ(view->width, 2);
  EXPECT_EQ(view->height, 2);
  EXPECT_EQ(view->stride, pixels->stride());
  // The view points into the original buffer, one row down and two pixels of 4 bytes in, so it
  // must not outlive pixels and has to be walked with the full stride.
  EXPECT_EQ(view->data, pixels->row(1) + 2 * 4);
  EXPECT_FALSE(pixels->view({0, 0, 50, 50}));
}

TEST(OverlayFadeTest, RisesFromZeroOnTheFirstFrameToOneAfterItsDuration) {
  OverlayFade fade;
  EXPECT_EQ(fade.alpha(), 0.0) << "hidden before it starts";
  fade.start(0.12);
  struct Frame {
    double at;
    double alpha;
  };
  // The clock has run for a while before the first frame; the fade counts from that frame.
  const Frame frames[] = {{500.0, 0.0}, {500.03, 0.25}, {500.06, 0.5}, {500.09, 0.75}, {500.12, 1.0}, {501.0, 1.0}};
  // The first alphaAt after start fixes the zero point, so the frames must run in order. The rise
  // is linear: 0.03 of 0.12 seconds gives 0.25.
  for (const auto& frame : frames) {
    EXPECT_NEAR(fade.alphaAt(frame.at), frame.alpha, 1e-9) << frame.at;
    EXPECT_EQ(fade.finished(), frame.alpha >= 1.0) << frame.at;
  }
  fade.start(0.12);  // shown again: from zero again
  EXPECT_EQ(fade.alpha(), 0.0);
  // Had the restart kept the old zero point of 500.0, this frame would come out at 1.
  EXPECT_EQ(fade.alphaAt(800.0), 0.0);
  // With a zero duration the fade is finished without waiting for a first frame.
  fade.start(0);
  EXPECT_TRUE(fade.finished()) << "no fade: shown at once";
}

TEST(SelectableWindowsTest, FiltersClipsPerScreenAndKeepsFrontToBackOrder) {
  const std::vector<CaptureScreen> screens = {makeScreen(0, {0, 0, 1000, 800}, 1),
                                              makeScreen(1, {1000, 0, 1000, 800}, 1)};
  // Windows 2 to 5 each break one rule: 39 wide is below the minimum of 40, not viewable, the
  // desktop, and owned by process 42, which is the number passed in below. Window 6 is exactly 40
  // x 40 and has no known owner, which does not count as our own.
  std::vector<WindowDescription> frontToBack = {
      {1, 11, {900, 100, 200, 100}, true, false, 500, "spans both"},
      {2, 12, {100, 100, 39, 300}, true, false, 500, "too narrow"},
      {3, 13, {100, 100, 300, 300}, false, false, 500, "not viewable"},
      {4, 14, {0, 0, 1000, 800}, true, true, 500, "desktop"},
      {5, 15, {50, 50, 300, 300}, true, false, 42, "our own"},
      {6, 16, {200, 200, 40, 40}, true, false, std::nullopt, "smallest offered"},
  };
  const auto entries = buildSelectableWindows(frontToBack, screens, 42);
  ASSERT_EQ(entries.size(), 3u);
  // Window 1 covers x 900 to 1100 and the screens meet at 1000, so it yields one entry per screen,
  // each 100 wide and in that screen's own coordinates. The second starts at local x 0.
  EXPECT_EQ(entries[0].windowID, 1u);
  EXPECT_EQ(entries[0].displayID, 0u);
  EXPECT_EQ(entries[0].localFrame, (Rect{900, 100, 100, 100}));
  EXPECT_EQ(entries[1].windowID, 1u);
  EXPECT_EQ(entries[1].displayID, 1u);
  EXPECT_EQ(entries[1].localFrame, (Rect{0, 100, 100, 100}));
  EXPECT_EQ(entries[2].windowID, 6u);
}

TEST(SelectableWindowsTest, SizesAreMeasuredInPointsOnScaledScreens) {
  const std::vector<CaptureScreen> screens = {makeScreen(0, {0, 0, 2000, 1600}, 2)};
  // The minimum of 40 applies after dividing by the scale of 2: 78 pixels are 39 points and
  // dropped, 80 pixels are 40 points and kept.
  const std::vector<WindowDescription> windows = {{1, 1, {0, 0, 78, 200}, true, false, 7, "39 points"},
                                                  {2, 2, {100, 100, 80, 80}, true, false, 7, "40 points"}};
  const auto entries = buildSelectableWindows(windows, screens, 1);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].windowID, 2u);
  EXPECT_EQ(entries[0].localFrame, (Rect{50, 50, 40, 40}));
}

TEST(WindowSelectionViewTest, FrontmostWindowWinsAndAClickBesideWindowsDoesNothing) {
  const CaptureScreen screen = makeScreen(0, {0, 0, 800, 600}, 1);
  // The list runs front to back, and the front window lies wholly inside the back one, so a point
  // in both must go to the first match.
  WindowSelectionView view(screen, {{7, 7, 0, {100, 100, 200, 200}, {}, 1, "front"},
                                    {8, 8, 0, {50, 50, 400, 400}, {}, 1, "back"}});
  std::vector<std::optional<std::uint32_t>> hovers;
  std::vector<std::uint32_t> selected;
  view.onHover = [&](std::optional<std::uint32_t> id) { hovers.push_back(id); };
  view.onSelect = [&](const SelectableWindow& window) { selected.push_back(window.windowID); };
  view.mouseMoved({150, 150});
  view.mouseMoved({60, 60});
  view.mouseMoved({700, 500});
  view.mouseUp({700, 500});
  view.mouseUp({120, 120});
  // (150, 150) lies in both windows, (60, 60) only in the back one and (700, 500) in neither,
  // which is reported as no window.
  EXPECT_EQ(hovers, (std::vector<std::optional<std::uint32_t>>{7u, 8u, std::nullopt}));
  EXPECT_EQ(selected, (std::vector<std::uint32_t>{7u}));
  // Once isSelecting is off, a click that selected a window a moment ago is ignored.
  view.isSelecting = false;
  view.mouseUp({120, 120});
  EXPECT_EQ(selected.size(), 1u);
}

// Drives a region view through a drag.
void drag(RegionSelectionView& view, Point from, Point to) {
  view.mouseDown(from);
  // The only drag call stops halfway, so the view has to take its final corner from the mouseUp
  // point. For (10, 10) to (13, 13) the halfway size would be 1.5, too small to count.
  view.mouseDragged({(from.x + to.x) / 2, (from.y + to.y) / 2});
  view.mouseUp(to);
}

TEST(RegionSelectionViewTest, DragsClicksAndKeys) {
  const CaptureScreen screen = makeScreen(3, {0, 0, 800, 600}, 2);  // 400 x 300 points
  std::vector<RegionSelectionResult> results;
  RegionSelectionView view(screen, [&](RegionSelectionResult r) { results.push_back(std::move(r)); });
  struct Case {
    Point from, to;
    std::optional<Rect> expected;  // none: cancelled
  };
  // Both sides need at least 3 points, so 2 x 50 is cancelled. The rectangle is normalised
  // whichever way the drag goes, and the end (900, -50) is clamped to (400, 0) on this screen of
  // 400 x 300 points.
  const Case cases[] = {
      {{10, 10}, {10, 10}, std::nullopt},                // a click
      {{10, 10}, {13, 13}, Rect{10, 10, 3, 3}},          // the smallest selection
      {{10, 10}, {12, 60}, std::nullopt},                // 2 x 50
      {{110, 80}, {10, 20}, Rect{10, 20, 100, 60}},      // right to left, bottom to top
      {{300, 200}, {900, -50}, Rect{300, 0, 100, 200}},  // leaves the screen: clamped to its edges
  };
  for (const auto& c : cases) {
    // The same view serves all the cases, so each drag must report exactly once and leave nothing
    // behind for the next one.
    results.clear();
    drag(view, c.from, c.to);
    ASSERT_EQ(results.size(), 1u);
    if (!c.expected) {
      EXPECT_EQ(results[0].kind, RegionSelectionResult::Kind::Cancelled);
      continue;
    }
    ASSERT_EQ(results[0].kind, RegionSelectionResult::Kind::Selected);
    EXPECT_EQ(results[0].selection->rectInLocalDisplaySpace, *c.expected);
    EXPECT_EQ(results[0].selection->scale, 2);
    EXPECT_EQ(results[0].selection->screen.displayID, 3u);
  }
  results.clear();
  view.keyDown(OverlayKey::Space);
  view.keyDown(OverlayKey::Other);
  view.keyDown(OverlayKey::Escape);
  // Three keys but two results: Other reports nothing.
  ASSERT_EQ(results.size(), 2u);
  EXPECT_EQ(results[0].kind, RegionSelectionResult::Kind::SwitchToWindow);
  EXPECT_EQ(results[1].kind, RegionSelectionResult::Kind::Cancelled);
}

// Paints a view into a 100 x 100 image and returns the pixel at (x, y) as premultiplied ARGB.
std::uint32_t paintedPixel(const SelectionOverlayContent& view, int x, int y) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 100, 100);
  cairo_t* cr = cairo_create(surface);
  view.draw(cr);
  cairo_destroy(cr);
  // Cairo requires a flush before the pixel memory is read directly.
  cairo_surface_flush(surface);
  const auto* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  // ARGB32 stores each pixel as a native-endian 32-bit word, so reading a whole word puts alpha in
  // the top byte and blue in the lowest on any machine. Copy it before the surface is destroyed,
  // as the data goes with it.
  const std::uint32_t pixel = *reinterpret_cast<const std::uint32_t*>(data + y * stride + x * 4);
  cairo_surface_destroy(surface);
  return pixel;
}

TEST(OverlayDrawingTest, RegionDimsAroundAHoleWithAWhiteOutline) {
  RegionSelectionView view(makeScreen(0, {0, 0, 100, 100}, 1), [](RegionSelectionResult) {});
  // 0.32 * 255 is 81.6, so the tolerance of 1 allows rounding either way.
  EXPECT_NEAR(paintedPixel(view, 50, 50) >> 24, 0.32 * 255, 1) << "black at alpha 0.32 before any drag";
  view.mouseDown({20, 20});
  view.mouseDragged({80, 80});
  EXPECT_NEAR(paintedPixel(view, 5, 5) >> 24, 0.32 * 255, 1);
  // There has been no mouseUp, so the hole belongs to a drag still under way. A fresh cairo image
  // is fully transparent, and 0 means that no dimming is left here.
  EXPECT_EQ(paintedPixel(view, 50, 50), 0u) << "the selection is a clear hole";
  // The low byte is premultiplied blue. Black dimming leaves it at 0, so a high value can only
  // come from the light outline.
  EXPECT_GE(paintedPixel(view, 20, 50) & 0xff, 230u) << "white outline on the edge";
}

TEST(OverlayDrawingTest, WindowHighlightIsDrawnOnlyForTheHoveredWindow) {
  WindowSelectionView view(makeScreen(0, {0, 0, 100, 100}, 1), {{7, 7, 0, {20, 20, 60, 60}, {}, 1, ""}});
  EXPECT_EQ(paintedPixel(view, 50, 50), 0u);
  // An identifier missing from this view's list draws nothing.
  view.hoveredWindowID = 9;  // on another screen
  EXPECT_EQ(paintedPixel(view, 50, 50), 0u);
  view.hoveredWindowID = 7;
  EXPECT_NEAR(paintedPixel(view, 50, 50) >> 24, 0.22 * 255, 1) << "black at alpha 0.22 inside";
  EXPECT_GE(paintedPixel(view, 21, 50) & 0xff, 230u) << "white outline just inside the frame";
  // Unlike the region view, this one leaves the area around the window undimmed.
  EXPECT_EQ(paintedPixel(view, 10, 10), 0u);
}

}  // namespace
}  // namespace pictova
