/*
 * Writes framed PNG captures to a scoped home folder and checks what preparing them yields, both
 * by the direct call and through a worker pool. The direct path returns the result at once and
 * logs its timing or the reason for a failure. The pooled path does its work on a worker but hands
 * the result back through the main queue, so callbacks run only when the test drains that queue.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <thread>

#include "foundation/ManualMainQueue.h"
#include "foundation/WorkerPool.h"
#include "image/PngWriter.h"
#include "image/PreparedCaptureImage.h"
#include "support/TestEnvironment.h"

namespace pictova {
namespace {

// Fills all bytes with 0xff for an opaque white image, then overwrites only the inside of the
// frame. Red fixed at 30 keeps the inside from ever being white, while green and blue vary with
// the position and wrap at 256, so x = 300 gives 44.
PixelBuffer whiteFramed(int width, int height, int frame) {
  auto buffer = PixelBuffer::create(width, height);
  std::memset(buffer->data(), 0xff, buffer->byteSize());
  for (int y = frame; y < height - frame; ++y)
    for (int x = frame; x < width - frame; ++x) {
      std::uint8_t* p = buffer->pixel(x, y);
      p[0] = 30;
      p[1] = static_cast<std::uint8_t>(x);
      p[2] = static_cast<std::uint8_t>(y);
    }
  return std::move(*buffer);
}

TEST(PrepareCaptureImage, DecodesAnalysesAndKeepsTheFileBytes) {
  testing::ScopedHome home;
  testing::LogCapture log;
  const auto file = home.home() / "capture.png";
  ASSERT_TRUE(writePNG(whiteFramed(400, 300, 40), 2.0, file));

  auto prepared = prepareCaptureImageNow(file);
  ASSERT_TRUE(prepared);
  EXPECT_EQ(prepared->scale, 2.0);
  EXPECT_EQ(prepared->image->pointWidth, 200);
  EXPECT_EQ(prepared->borderColor, "#FFFFFFFF");
  EXPECT_TRUE(prepared->hasPrimaryBorder);
  // The inside spans columns 40 to 359 and rows 40 to 259. The far insets equal the size less the
  // last inside index: 400 - 359 = 41 and 300 - 259 = 41.
  EXPECT_EQ(prepared->edgeInsets, (EdgeInsets{.left = 40, .right = 41, .top = 40, .bottom = 41}));
  EXPECT_FALSE(prepared->isWindowCapture);
  ASSERT_TRUE(prepared->originalPNGData);
  EXPECT_EQ((*prepared->originalPNGData)->size(), std::filesystem::file_size(file));
  EXPECT_EQ(log.linesContaining("editor image preparation elapsed: ").size(), 1u);

  // A file cut short is no image; the reason is logged.
  std::filesystem::resize_file(file, 100);
  EXPECT_FALSE(prepareCaptureImageNow(file));
  EXPECT_EQ(log.linesContaining("(truncated)").size(), 1u);
  EXPECT_FALSE(prepareCaptureImageNow(home.home() / "missing.png"));
}

TEST(PrepareCaptureImage, CompletesOnTheMainQueue) {
  testing::ScopedHome home;
  const auto file = home.home() / "capture.png";
  ASSERT_TRUE(writePNG(whiteFramed(64, 64, 4), 1.0, file));
  ManualMainQueue mainQueue;
  int calls = 0;
  std::optional<PreparedCaptureImage> result;
  {
    // The queue is declared before the pool and so outlives it, which lets finished jobs still
    // post their callbacks while the pool shuts down.
    WorkerPool workers(mainQueue, 1);
    prepareCaptureImage(workers, file, [&](std::optional<PreparedCaptureImage> prepared) {
      ++calls;
      result = std::move(prepared);
    });
    prepareCaptureImage(workers, home.home() / "nothing.png", [&](std::optional<PreparedCaptureImage> prepared) {
      ++calls;
      EXPECT_FALSE(prepared);
    });
  }  // the pool finishes its jobs before it is gone
  EXPECT_EQ(calls, 0) << "nothing runs until the main queue does";
  mainQueue.runUntilIdle();
  EXPECT_EQ(calls, 2);
  ASSERT_TRUE(result);
  EXPECT_EQ(result->edgeInsets.left, 4);
}

}  // namespace
}  // namespace pictova
