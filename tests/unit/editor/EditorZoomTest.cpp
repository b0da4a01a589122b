// The zoom commands and the zoom button's title.

#include <string>

#include <gtest/gtest.h>

#include "editor/EditorZoom.h"

namespace pictova::testing {
namespace {

// Checks the magnification and button title that the zoom commands and zoomToFit leave behind. The
// host plays both view and button: commands read the current value and sizes from it and write the
// results back, so a test sets the starting state there and reads the outcome from the same
// object.
class RecordingZoomHost final : public EditorZoomHost {
 public:
  double magnification() const override { return value; }
  void setMagnification(double m) override { value = m; }
  double visibleWidth() const override { return visible[0]; }
  double visibleHeight() const override { return visible[1]; }
  double canvasWidth() const override { return canvas[0]; }
  double canvasHeight() const override { return canvas[1]; }
  void setZoomButtonTitle(const std::string& t) override { title = t; }

  double value = 1;
  double visible[2] = {1200, 540};
  double canvas[2] = {600, 465};
  std::string title;
};

struct CommandCase {
  const char* name;
  double before;
  // A pointer to a member function lets one loop run every command. Its type takes no arguments,
  // so zoomToFit, which needs a flag, has a table of its own.
  void (EditorZoom::*command)();
  double after;
  const char* title;
};

TEST(EditorZoomTest, CommandsStepAndSetTheMagnificationAndTitleTheButton) {
  const CommandCase cases[] = {
      {"in from 100%", 1.0, &EditorZoom::zoomIn, 1.1, "110%"},
      {"out from 100%", 1.0, &EditorZoom::zoomOut, 0.9, "90%"},
      // 0.35 + 0.1 is 0.44999999999999996 in binary (a fitted zoom, then a step); the button
      // still reads 45%, as does 0.41 - 0.1 read 31%.
      {"in from 35%", 0.35, &EditorZoom::zoomIn, 0.45, "45%"},
      {"out from 41%", 0.41, &EditorZoom::zoomOut, 0.31, "31%"},
      {"out from 30%", 0.3, &EditorZoom::zoomOut, 0.2, "20%"},
      {"in from 150%", 1.5, &EditorZoom::zoomIn, 1.6, "160%"},
      {"50%", 2.0, &EditorZoom::zoom50, 0.5, "50%"},
      {"100%", 0.5, &EditorZoom::resetZoom, 1.0, "100%"},
      {"200%", 0.5, &EditorZoom::zoom200, 2.0, "200%"},
      {"out at the smallest", EditorZoom::kMinimumMagnification, &EditorZoom::zoomOut,
       EditorZoom::kMinimumMagnification, "10%"},
      {"in at the largest", EditorZoom::kMaximumMagnification, &EditorZoom::zoomIn,
       EditorZoom::kMaximumMagnification, "400%"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingZoomHost host;
    host.value = c.before;
    EditorZoom zoom(host);
    (zoom.*c.command)();
    // Steps of 0.1 are not exact in binary, so the value is compared with a tolerance, while the
    // title must match exactly.
    EXPECT_NEAR(host.value, c.after, 1e-9);
    EXPECT_EQ(host.title, c.title);
  }
}

struct FitCase {
  const char* name;
  double canvasWidth, canvasHeight, visibleWidth, visibleHeight;
  bool allowScaleUp;
  double magnification;
  const char* title;
};

TEST(EditorZoomTest, FitShowsTheWholeCanvasAndEnlargesOnlyWhenAllowed) {
  // The smaller of the two side ratios wins: for 600 x 465 in 1200 x 540 these are 2 and 540 / 465
  // = 1.161, which gives 116%, or 100% when enlarging is not allowed. A side of zero gives no
  // usable ratio, so the result is 100% even with enlarging allowed. The huge canvas would need
  // 540 / 100000 = 0.0054 and stops at the minimum.
  const FitCase cases[] = {
      {"small canvas, no enlarging", 600, 465, 1200, 540, false, 1.0, "100%"},
      {"small canvas, enlarging", 600, 465, 1200, 540, true, 540.0 / 465, "116%"},
      {"wide canvas", 2200, 1000, 1100, 900, false, 0.5, "50%"},
      {"tall canvas", 1000, 3000, 1400, 900, false, 0.3, "30%"},
      {"exact fit", 1200, 540, 1200, 540, false, 1.0, "100%"},
      {"no canvas yet", 0, 0, 1200, 540, true, 1.0, "100%"},
      {"window not laid out yet", 600, 465, 0, 0, false, 1.0, "100%"},
      {"huge canvas stops at the smallest zoom", 100000, 100000, 1200, 540, false,
       EditorZoom::kMinimumMagnification, "10%"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingZoomHost host;
    // Differs from every expected result, so a fit that sets nothing fails even where 100% is
    // expected.
    host.value = 0.7;
    host.canvas[0] = c.canvasWidth;
    host.canvas[1] = c.canvasHeight;
    host.visible[0] = c.visibleWidth;
    host.visible[1] = c.visibleHeight;
    EditorZoom(host).zoomToFit(c.allowScaleUp);
    EXPECT_NEAR(host.value, c.magnification, 1e-9);
    EXPECT_EQ(host.title, c.title);
  }
}

TEST(EditorZoomTest, TitlesAreWholePercentages) {
  // The fraction is cut off, not rounded: 0.666 reads 66% and 1.999 reads 199%. The sum 0.1 + 0.2
  // lies slightly above 0.3 in binary and must still read 30%.
  const std::pair<double, const char*> cases[] = {
      {1.0, "100%"}, {0.666, "66%"}, {1.1, "110%"}, {0.1 + 0.2, "30%"}, {1.999, "199%"}, {4.0, "400%"}};
  for (const auto& [magnification, title] : cases) EXPECT_EQ(EditorZoom::title(magnification), title) << magnification;
}

}  // namespace
}  // namespace pictova::testing
