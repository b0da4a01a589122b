/*
 * Checks the arithmetic that turns an image size, inset, padding, ratio text and watermark into a
 * canvas and a smallest window size. A table covers the ratio forms, the limits and the texts that
 * are refused, which fall back to the natural canvas. A second test covers the diagnostic lines,
 * which are kept in the object and also printed unless the last constructor argument is false.
 */
#include <gtest/gtest.h>

#include "style/ImageSize.h"

namespace pictova {
namespace {

TEST(ImageSize, TableOfCases) {
  struct Case {
    const char* name;
    int inset, padding;
    const char* ratio;
    const char* watermark;
    double W, H;
    double effectiveWidth, effectiveHeight, bgWidth, bgHeight, minWindowWidth, minWindowHeight;
  };
  // The natural canvas is the image plus inset and padding on both sides: 1000 + 2 * 20 + 2 * 40 =
  // 1120 by 620, and a watermark adds 25 to the height. A ratio only enlarges one side: 16:9 gives
  // 1120 / 16 * 9 = 630, while 2:1 widens to 620 * 2 = 1240. The window adds 350 and 150 to the
  // canvas, held between 1200 x 600 and 1500 x 1000.
  const Case cases[] = {
      {"auto", 20, 40, "auto", "", 1000, 500, 1000, 500, 1120, 620, 1470, 770},
      {"watermark line", 20, 40, "auto", "Screenshot by me", 1000, 500, 1000, 500, 1120, 645, 1470, 795},
      {"wide image", 20, 40, "auto", "", 3000, 1500, 2000, 1000, 2120, 1120, 1500, 1000},
      {"16:9 taller", 20, 40, "16:9", "", 1000, 500, 1000, 500, 1120, 630, 1470, 780},
      {"4:3 taller", 20, 40, "4:3", "", 1000, 500, 1000, 500, 1120, 840, 1470, 990},
      {"2:1 wider", 20, 40, "2:1", "", 1000, 500, 1000, 500, 1240, 620, 1500, 770},
      {"1:1 square", 20, 40, "1:1", "", 1000, 500, 1000, 500, 1120, 1120, 1470, 1000},
      {"exact size", 20, 40, "1920x1080", "", 1000, 500, 1000, 500, 1920, 1080, 1500, 1000},
      {"not an integer", 20, 40, "16:x", "", 1000, 500, 1000, 500, 1120, 620, 1470, 770},
      {"a word", 20, 40, "square", "", 1000, 500, 1000, 500, 1120, 620, 1470, 770},
      {"three pieces", 20, 40, "1:2:3", "", 1000, 500, 1000, 500, 1120, 620, 1470, 770},
      {"empty pieces dropped", 20, 40, "::16::9", "", 1000, 500, 1000, 500, 1120, 630, 1470, 780},
      {"zero piece refused", 20, 40, "16:0", "", 1000, 500, 1000, 500, 1120, 620, 1470, 770},
      {"zero exact size refused", 20, 40, "0x100", "", 1000, 500, 1000, 500, 1120, 620, 1470, 770},
      {"small image", 0, 0, "auto", "", 200, 100, 200, 100, 200, 100, 1200, 600},
      {"both capped", 0, 0, "1400x1000", "", 200, 100, 200, 100, 1400, 1000, 1500, 1000},
      {"largest size", 20, 40, "8192x8192", "", 1000, 500, 1000, 500, 8192, 8192, 1500, 1000},
      {"ten gigapixels refused", 20, 40, "99999x99999", "", 1000, 500, 1000, 500, 1120, 620, 1470, 770},
      {"one side too long", 20, 40, "100x8193", "", 1000, 500, 1000, 500, 1120, 620, 1470, 770},
      {"ratio beyond the page", 20, 40, "1:100", "", 1000, 500, 1000, 500, 1120, 620, 1470, 770},
      {"huge terms, plain ratio", 20, 40, "99999:99999", "", 1000, 500, 1000, 500, 1120, 1120, 1470, 1000},
  };
  for (const auto& c : cases) {
    const ImageSize size(c.inset, c.padding, c.ratio, c.watermark, c.W, c.H, false);
    EXPECT_EQ(size.effectiveWidth, c.effectiveWidth) << c.name;
    EXPECT_EQ(size.effectiveHeight, c.effectiveHeight) << c.name;
    EXPECT_EQ(size.bgWidth, c.bgWidth) << c.name;
    EXPECT_EQ(size.bgHeight, c.bgHeight) << c.name;
    EXPECT_EQ(size.minWindowWidth, c.minWindowWidth) << c.name;
    EXPECT_EQ(size.minWindowHeight, c.minWindowHeight) << c.name;
  }
  // With auto the ratio is that of the natural canvas, 1120 / 620.
  EXPECT_EQ(ImageSize(20, 40, "auto", "", 1000, 500, false).ratio, 1.8064516129032258);
  EXPECT_EQ(ImageSize(20, 40, "16:9", "", 1000, 500, false).ratio, 16.0 / 9.0);
}

TEST(ImageSize, PrintsItsDiagnostics) {
  ::testing::internal::CaptureStdout();
  // The last argument is left out here, so these two objects print; the capture has to start
  // before they are built. The auto canvas needs no adjustment and prints only its check line.
  const ImageSize taller(20, 40, "16:9", "", 1000, 500);
  const ImageSize natural(20, 40, "auto", "", 1000, 500);
  const std::string printed = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(printed,
            "ImageSize: widthAdjustment: 0.0\n"
            "ImageSize: double check: ratioValue: 16:9 actual: 1.7777777777777777, error: 0.0\n"
            "ImageSize: double check: ratioValue: auto actual: 1.8064516129032258, error: 0.0\n");

  // 3:2 of 1121 x 620: (1121 + a) / 3 * 2 is whole first at a = 1, so the canvas is 1122 x 748.
  const ImageSize adjusted(20, 40, "3:2", "", 1001, 500, false);
  EXPECT_EQ(adjusted.bgWidth, 1122);
  EXPECT_EQ(adjusted.bgHeight, 748);
  EXPECT_EQ(adjusted.diagnostics.front(), "ImageSize: widthAdjustment: 1.0");

  // 7:3 of 1120 x 620 must grow wider: (620 + a) * 7 / 3 is whole at a = 1; 7/3 × 621 has a
  // fraction in double precision.
  const ImageSize wider(20, 40, "7:3", "", 1000, 500, false);
  EXPECT_EQ(wider.bgHeight, 621);
  EXPECT_EQ(wider.diagnostics.front(), "ImageSize: heightAdjustment: 1.0");
  // Without inset or padding the canvas keeps the image's 100.5 width, and the warning about it is
  // the last diagnostic.
  const ImageSize fraction(0, 0, "auto", "", 100.5, 50, false);
  EXPECT_EQ(fraction.diagnostics.back(), "ImageSize: ⚠️ fraction size warning: width: 100.5 x 50.0");
}

}  // namespace
}  // namespace pictova
