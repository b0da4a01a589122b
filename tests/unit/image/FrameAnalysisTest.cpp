#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "image/EditorImageState.h"
#include "image/FrameAnalysis.h"
#include "support/TestEnvironment.h"

namespace pictova {
namespace {

using Rgba = std::array<std::uint8_t, 4>;
constexpr Rgba kWhite = {255, 255, 255, 255};
constexpr Rgba kBlack = {0, 0, 0, 255};
constexpr Rgba kBlue = {20, 60, 230, 255};

PixelBuffer filled(int width, int height, Rgba color) {
  auto buffer = PixelBuffer::create(width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) std::copy(color.begin(), color.end(), buffer->pixel(x, y));
  return std::move(*buffer);
}

// Paints the half-open range from x0, y0 up to but not including x1, y1. Nothing is clipped, so
// the rectangle must lie inside the buffer.
void paint(PixelBuffer& buffer, int x0, int y0, int x1, int y1, Rgba color) {
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) std::copy(color.begin(), color.end(), buffer.pixel(x, y));
}

// A screenshot of W x H pixels with a uniform frame of `frame` pixels and busy content inside.
PixelBuffer framed(int width, int height, int frame, Rgba frameColor) {
  PixelBuffer buffer = filled(width, height, frameColor);
  for (int y = frame; y < height - frame; ++y)
    for (int x = frame; x < width - frame; ++x) {
      std::uint8_t* p = buffer.pixel(x, y);
      // Red and green wrap at 256 and may happen to equal a frame channel. Blue stays at 90, which
      // no frame colour in these tests uses, so content never equals the frame.
      p[0] = static_cast<std::uint8_t>(x * 3);
      p[1] = static_cast<std::uint8_t>(y * 5);
      p[2] = 90;
      p[3] = 255;
    }
  return buffer;
}

std::shared_ptr<const DecodedImage> decoded(PixelBuffer pixels, double scale) {
  auto image = std::make_shared<DecodedImage>();
  // The point size is taken from the pixels before they are moved into the image below.
  image->pointWidth = pixels.width() / scale;
  image->pointHeight = pixels.height() / scale;
  image->scale = scale;
  image->pixels = std::move(pixels);
  return image;
}

// Copies the outcome of getBorderColor into the form that applyOriginalImageAnalysis takes. The
// image is moved in last, because the lines before it still read from it.
PreparedCaptureImage prepared(std::shared_ptr<const DecodedImage> image) {
  PreparedCaptureImage result;
  const BorderAnalysis analysis = getBorderColor(*image);
  result.scale = image->scale;
  result.borderColor = analysis.borderColor;
  result.hasPrimaryBorder = analysis.hasPrimaryBorder;
  result.edgeInsets = analysis.edgeInsets;
  result.isWindowCapture = analysis.isWindowCapture;
  result.image = std::move(image);
  return result;
}

TEST(FrameAnalysis, FortyPixelWhiteFrameIsMeasuredAndBalanced) {
  const int W = 400, H = 300;
  testing::LogCapture log;
  auto image = decoded(framed(W, H, 40, kWhite), 1.0);
  const BorderAnalysis analysis = getBorderColor(*image);
  EXPECT_EQ(analysis.borderColor, "#FFFFFFFF");
  EXPECT_TRUE(analysis.hasPrimaryBorder);
  EXPECT_FALSE(analysis.isWindowCapture);
  // The left and top insets are the index of the first content column or row. Right and bottom are
  // the size minus the index of the last one: content ends at column 359, so 400 − 359 = 41
  // although the frame is 40 wide.
  EXPECT_EQ(analysis.edgeInsets, (EdgeInsets{.left = 40, .right = 41, .top = 40, .bottom = 41}));
  EXPECT_EQ(log.linesContaining("edge: EdgeInsets(top: 40.0, left: 40.0, bottom: 41.0, right: 41.0)").size(), 1u);
  EXPECT_EQ(log.linesContaining("Time elapsed for [400.0:300.0] image init: ").size(), 1u);

  EditorImageState state;
  state.originalImage = image;
  applyOriginalImageAnalysis(state, prepared(image));
  // The state keeps the colour without its alpha digits, unlike the analysis above.
  EXPECT_EQ(state.borderColor, "#FFFFFF");
  EXPECT_TRUE(state.insetBackgroundDetected);
  EXPECT_EQ(state.insetControls.statusLabel, "(background color detected)");
  EXPECT_EQ(log.linesContaining("border color: #FFFFFF").size(), 1u);

  int calls = 0;
  computeCurrentImage(state, [&] { ++calls; });
  EXPECT_EQ(calls, 1);
  ASSERT_TRUE(state.resolvedCropPixelRect);
  // The crop leaves 10 points of frame: x = 40 − 10 = 30, y = 41 − 10 = 31 measured from the
  // bottom, width = 400 − 81 + 20 = 339 and height = 300 − 81 + 20 = 239.
  EXPECT_EQ(*state.resolvedCropPixelRect, (ImageRect{30, 31, W - 61.0, H - 61.0}));
  EXPECT_EQ(state.activeEditorInputSnapshot, EditorInputSnapshot::crop({30, 31, W - 61.0, H - 61.0}));
  ASSERT_TRUE(state.currentImage);
  EXPECT_EQ(state.currentImage->pixels.width(), W - 61);
  EXPECT_EQ(state.currentImage->pixels.height(), H - 61);
  // The crop keeps 10 points of frame on the left and top, 10 on the right and bottom: from the
  // top (origin at the bottom, y 31, height H − 61) it starts at row 30.
  EXPECT_EQ(std::memcmp(state.currentImage->pixels.pixel(10, 10), image->pixels.pixel(40, 40), 4), 0);
  // The pixel just before the first content pixel on the diagonal must still be frame, which pins
  // the crop to the exact pixel.
  EXPECT_EQ(std::memcmp(state.currentImage->pixels.pixel(9, 9), kWhite.data(), 4), 0);
  EXPECT_EQ(log.linesContaining("croppingRect (30.0, 31.0, 339.0, 239.0)").size(), 1u);

  // Balance off: the original image, no crop.
  state.insetBalanceValue = false;
  computeCurrentImage(state, [&] { ++calls; });
  EXPECT_EQ(calls, 2);
  // Compares pointers: the original is shared, not copied. The crop and the snapshot left by the
  // previous call must be gone as well.
  EXPECT_EQ(state.currentImage, image);
  EXPECT_FALSE(state.resolvedCropPixelRect);
  EXPECT_EQ(state.activeEditorInputSnapshot, EditorInputSnapshot::raw());
}

TEST(FrameAnalysis, BalanceCropAtDoubleScale) {
  // 20 points of frame at 2x: 40 pixels left/top, 41 right/bottom.
  auto image = decoded(framed(600, 400, 40, kWhite), 2.0);
  EditorImageState state;
  state.originalImage = image;
  applyOriginalImageAnalysis(state, prepared(image));
  computeCurrentImage(state, [] {});
  // x = floor(40/2 − 10) = 10, y = floor(41/2 − 10) = 10, w = floor(300 − 81/2 + 20) = 279.
  EXPECT_EQ(*state.resolvedCropPixelRect, (ImageRect{20, 20, 558, 358}));
  // The height works like the width: floor(200 − 81/2 + 20) = 179. Rounding is done in points, and
  // only then are 279 and 179 multiplied by the scale to give 558 and 358 pixels.
  EXPECT_EQ(state.currentImage->pointWidth, 279);
  EXPECT_EQ(state.currentImage->pixels.width(), 558);
  EXPECT_EQ(state.currentImage->scale, 2.0);
}

// Content 4 pixels from the top and 40 from the other sides: the crop keeps 10 points of frame on
// every side, so it reaches 6 points past the top. The cropped image keeps the rectangle's size
// (the strip above the original transparent), and its pixels agree with its point size: the
// recognised text's rectangles, placed from its bottom, land on the text.
TEST(FrameAnalysis, ABalanceCropPastAnEdgeKeepsItsSizeAndItsRows) {
  const int W = 400, H = 300;
  PixelBuffer pixels = framed(W, H, 40, kWhite);
  paint(pixels, 0, 0, W, 40, kWhite);
  paint(pixels, 40, 4, W - 40, 40, kBlack);
  auto image = decoded(std::move(pixels), 1.0);
  EditorImageState state;
  state.originalImage = image;
  applyOriginalImageAnalysis(state, prepared(image));
  ASSERT_EQ(*state.edgeInsetsValue, (EdgeInsets{.left = 40, .right = 41, .top = 4, .bottom = 41}));
  computeCurrentImage(state, [] {});
  // x 30, y 31, w 339, h floor(min(300 − 45 + 20, 300)) = 275: rows 306 down to 31 from the bottom.
  EXPECT_EQ(*state.resolvedCropPixelRect, (ImageRect{30, 31, 339, 275}));
  const auto& current = *state.currentImage;
  EXPECT_EQ(current.pointHeight, 275);
  EXPECT_EQ(current.pixels.height(), 275);
  EXPECT_EQ(current.pixels.width(), 339);
  const Rgba transparent{0, 0, 0, 0};
  EXPECT_EQ(std::memcmp(current.pixels.pixel(100, 5), transparent.data(), 4), 0) << "above the original";
  EXPECT_EQ(std::memcmp(current.pixels.pixel(100, 6), kWhite.data(), 4), 0) << "the original's first row";
  EXPECT_EQ(std::memcmp(current.pixels.pixel(100, 10), kBlack.data(), 4), 0) << "the content's first row";
  EXPECT_EQ(std::memcmp(current.pixels.pixel(100, 274), image->pixels.pixel(130, 268), 4), 0) << "the last row";
}

TEST(FrameAnalysis, DominanceNeedsTenTimesTheSecondColour) {
  // Frame of a 16 x 15 image: 62 pixels in the sequence. A colour seen n times counts 2n − 1.
  struct Case {
    bool withThirdColour;
    bool dominant;
  };
  // The 62 pixels are 2 * 16 + 2 * 15, so corners are in the sequence twice. The painted pixels
  // stay clear of the corners, which makes each of them count once.
  for (const Case c : {Case{true, false}, Case{false, true}}) {
    PixelBuffer pixels = filled(16, 15, kWhite);
    paint(pixels, 1, 0, 7, 1, kBlue);                          // 6 blue: count 11
    if (c.withThirdColour) paint(pixels, 1, 14, 2, 15, kBlack);  // white 55 times: 109 / 11 = 9
    // Without the third colour white is seen 56 times: 111 / 11 = 10.
    const BorderAnalysis analysis = analyseFrame(pixels);
    // The most frequent colour is reported even when it does not dominate; only the flag and the
    // insets depend on dominance.
    EXPECT_EQ(analysis.borderColor, "#FFFFFFFF");
    EXPECT_EQ(analysis.hasPrimaryBorder, c.dominant);
    if (!c.dominant) {
      EXPECT_EQ(analysis.edgeInsets, EdgeInsets{});
    }
  }
}

TEST(FrameAnalysis, SingleColourDominatesAndAllInsetsAreZero) {
  const BorderAnalysis analysis = analyseFrame(filled(50, 30, kBlue));
  // 20, 60, 230 and 255 in hexadecimal are 14, 3C, E6 and FF.
  EXPECT_EQ(analysis.borderColor, "#143CE6FF");
  EXPECT_TRUE(analysis.hasPrimaryBorder);
  // No content interrupts the colour, so there is no edge to measure and the insets stay zero
  // instead of spanning the image.
  EXPECT_EQ(analysis.edgeInsets, EdgeInsets{});
}

TEST(FrameAnalysis, TolerancesAreRelative) {
  // Census: relative to the colour seen first (the top row, 100). The bottom row at 110 is
  // within 10% of it and joins its count; at 111 it is a colour of its own.
  PixelBuffer near = filled(20, 20, {100, 100, 100, 255});
  paint(near, 0, 19, 20, 20, {110, 100, 100, 255});
  PixelBuffer far = filled(20, 20, {100, 100, 100, 255});
  paint(far, 0, 19, 20, 20, {111, 100, 100, 255});
  EXPECT_EQ(analyseFrame(near).borderColor, "#646464FF");
  EXPECT_TRUE(analyseFrame(near).hasPrimaryBorder);
  EXPECT_EQ(analyseFrame(far).borderColor, "#646464FF");
  // The bottom row is about a quarter of the frame pixels, so as a colour of its own it puts the
  // ratio of ten to one out of reach.
  EXPECT_FALSE(analyseFrame(far).hasPrimaryBorder);

  // Insets: relative to the pixel. Frame 200; 191 is within 5% of 191, 190 is not.
  PixelBuffer inset = framed(60, 60, 8, {200, 200, 200, 255});
  // The difference of 9 is within 5% of 191, which is 9.55. For 190 the difference is 10 and the
  // allowance 9.5. Measured against the frame's 200 the allowance would be 10, and 190 would match
  // too.
  paint(inset, 8, 8, 9, 52, {191, 200, 200, 255});  // column 8 still matches
  paint(inset, 52, 8, 53, 52, {190, 200, 200, 255});  // column 51 is content; 52 does not match
  auto analysis = analyseFrame(inset);
  // Column 8 passes as frame, so the first content column is 9. On the right, column 52 fails and
  // becomes the last content column, giving 60 − 52 = 8.
  EXPECT_EQ(analysis.edgeInsets.left, 9);
  EXPECT_EQ(analysis.edgeInsets.right, 60 - 52);
}

TEST(FrameAnalysis, BlackFrameMatchesOnlyExactBlack) {
  PixelBuffer pixels = framed(80, 60, 10, kBlack);
  // A relative tolerance shrinks with the colour: 5% of 1 is 0.05, less than the difference of 1.
  // The column runs from row 10 to 49 and so leaves the outermost pixels, from which the border
  // colour is taken, black.
  paint(pixels, 3, 10, 4, 50, {1, 1, 1, 255});  // barely grey column inside the frame
  const auto analysis = analyseFrame(pixels);
  EXPECT_EQ(analysis.borderColor, "#000000FF");
  EXPECT_TRUE(analysis.hasPrimaryBorder);
  // The grey column stops the measurement at 3 instead of 10, while the top inset is unaffected.
  EXPECT_EQ(analysis.edgeInsets.left, 3);
  EXPECT_EQ(analysis.edgeInsets.top, 10);
}

TEST(FrameAnalysis, WindowCaptureWithTransparentCorners) {
  PixelBuffer pixels = framed(120, 90, 5, kWhite);
  // Only the alpha of the four corner pixels changes; their colour stays white.
  for (auto [x, y] : {std::pair{0, 0}, {119, 0}, {0, 89}, {119, 89}}) pixels.pixel(x, y)[3] = 0;
  auto image = decoded(std::move(pixels), 1.0);
  const BorderAnalysis analysis = getBorderColor(*image);
  // A window capture gets the lower-case fallback colour, no primary border and zero insets,
  // although its white frame would otherwise be measured.
  EXPECT_EQ(analysis, (BorderAnalysis{"#ffffff", false, {}, true}));

  EditorImageState state;
  testing::LogCapture log;
  applyOriginalImageAnalysis(state, prepared(image));
  EXPECT_TRUE(state.useWindowBorder);
  EXPECT_FALSE(state.insetEnabled);
  EXPECT_EQ(state.insetControls.sliderValue, 0);
  EXPECT_EQ(state.insetControls.statusLabel, "(disabled)");
  EXPECT_EQ(log.linesContaining("no primary border color: #ffffff").size(), 1u);
  // Absent, not zero: for a window capture the state holds no insets at all.
  EXPECT_FALSE(state.edgeInsetsValue);

  // Three transparent corners are not enough.
  PixelBuffer three = framed(120, 90, 5, kWhite);
  for (auto [x, y] : {std::pair{0, 0}, {119, 0}, {0, 89}}) three.pixel(x, y)[3] = 0;
  EXPECT_FALSE(analyseFrame(three).isWindowCapture);
}

TEST(FrameAnalysis, AStateReusedForTheNextCaptureKeepsNothingOfTheLastAnalysis) {
  // A prewarmed editor: one state, captures one after another.
  EditorImageState state;
  // Runs the steps in the order the editor depends on: set the original, apply its analysis, then
  // compute the visible image.
  auto load = [&](std::shared_ptr<const DecodedImage> image) {
    state.originalImage = image;
    applyOriginalImageAnalysis(state, prepared(image));
    computeCurrentImage(state, [] {});
  };

  load(decoded(framed(400, 300, 40, kWhite), 1.0));
  ASSERT_TRUE(state.edgeInsetsValue);
  ASSERT_TRUE(state.resolvedCropPixelRect);

  // A window capture has no frame: shown whole, inset off.
  PixelBuffer window = framed(120, 90, 5, kWhite);
  for (auto [x, y] : {std::pair{0, 0}, {119, 0}, {0, 89}, {119, 89}}) window.pixel(x, y)[3] = 0;
  auto windowImage = decoded(std::move(window), 1.0);
  load(windowImage);
  // Whatever the framed capture stored must be cleared here, or its crop of 339 x 239 would be
  // applied to an image of 120 x 90.
  EXPECT_FALSE(state.edgeInsetsValue);
  EXPECT_FALSE(state.resolvedCropPixelRect);
  EXPECT_EQ(state.currentImage, windowImage);
  EXPECT_EQ(state.activeEditorInputSnapshot, EditorInputSnapshot::raw());
  EXPECT_FALSE(state.insetEnabled);
  EXPECT_EQ(state.insetControls.sliderValue, 0);

  // A framed capture again: the inset is on, the controls show the detection only.
  load(decoded(framed(200, 100, 20, kBlue), 1.0));
  EXPECT_TRUE(state.insetEnabled);
  EXPECT_FALSE(state.useWindowBorder);
  // The zero that the window capture left in the slider has to become empty again, not remain as a
  // value.
  EXPECT_EQ(state.insetControls.sliderValue, std::nullopt);
  EXPECT_EQ(state.insetControls.statusLabel, "(background color detected)");
  EXPECT_EQ(state.edgeInsetsValue, (EdgeInsets{.left = 20, .right = 21, .top = 20, .bottom = 21}));
  // With insets of 20 and 21 the crop starts at 10 and 11 and measures 200 − 41 + 20 = 179 by 100
  // − 41 + 20 = 79.
  EXPECT_EQ(state.resolvedCropPixelRect, (ImageRect{10, 11, 200 - 21.0, 100 - 21.0}));
}

TEST(FrameAnalysis, LargeImagesAreNotAnalysed) {
  testing::LogCapture log;
  struct Case {
    int pixels;
    double scale;
    bool analysed;
  };
  // The gate is on square points: 954 x 954 points is over 910000, 953 x 953 is not.
  for (const Case c : {Case{1000, 1.0, false}, Case{954, 1.0, false}, Case{1908, 2.0, false}, Case{953, 1.0, true},
                       Case{1906, 2.0, true}}) {
    // 954 * 954 is 910116 and 953 * 953 is 908209. An image of 1908 pixels at scale 2 also
    // measures 954 points, so it is skipped although it has four times the pixels.
    auto image = decoded(framed(c.pixels, c.pixels, 10, kBlue), c.scale);
    const BorderAnalysis analysis = getBorderColor(*image);
    EXPECT_EQ(analysis.hasPrimaryBorder, c.analysed) << c.pixels << " at " << c.scale;
    if (!c.analysed) {
      // A skipped image gives the default result, with no colour taken from its frame.
      EXPECT_EQ(analysis, BorderAnalysis{});
    }
  }
  EXPECT_EQ(log.linesContaining("skip border color for image [1000.0:1000.0]").size(), 1u);
  // Two lines, because the 954 pixel image and the 1908 pixel image at scale 2 are both logged by
  // their size in points.
  EXPECT_EQ(log.linesContaining("skip border color for image [954.0:954.0]").size(), 2u);
}

TEST(FrameAnalysis, CurrentImageWithoutAnOriginalStillAnswers) {
  testing::LogCapture log;
  EditorImageState state;
  int calls = 0;
  computeCurrentImage(state, [&] { ++calls; });
  // The callback runs even when there is nothing to compute, so a caller waiting for it is not
  // left hanging.
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(log.linesContaining("computeCurrentImage should only be called when the original image is available").size(),
            1u);
}

TEST(FrameAnalysis, SmartWrapGoesToTheWrapper) {
  EditorImageState state;
  state.originalImage = decoded(filled(10, 10, kWhite), 1.0);
  state.smartWrapTextEnabled = true;
  // A leftover crop, which the smart wrap path has to clear before it hands over.
  state.resolvedCropPixelRect = ImageRect{1, 1, 1, 1};
  std::function<void()> pending;
  SmartWrapRequest seen;
  // The wrapper stands in for the real one and only stores its request and the completion
  // callback, which shows that finishing is left to the wrapper.
  computeCurrentImage(
      state, [] {},
      [&](EditorImageState&, const SmartWrapRequest& request, std::function<void()> done) {
        seen = request;
        pending = std::move(done);
      });
  EXPECT_FALSE(state.resolvedCropPixelRect);
  // No analysis was applied to this state, so the request carries the colour the state starts
  // with.
  EXPECT_EQ(seen.borderColor, "#ffffff");
  EXPECT_TRUE(pending);
}

}  // namespace
}  // namespace pictova
