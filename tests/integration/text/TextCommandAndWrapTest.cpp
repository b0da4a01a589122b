/*
 * Drives the text command and the smart-wrap step end to end, on pictures drawn on the spot or
 * written as files. The command is called as a program would be, with an argument vector, and
 * judged by its exit status and captured output. The wrap tests get their answer through a
 * callback, so each waits with a 60 second limit and then looks at the resulting pixels. Each test
 * sets up a private HOME of its own.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <fstream>
#include <thread>

#include "RenderedText.h"
#include "app/TextCommand.h"
#include "foundation/ManualMainQueue.h"
#include "foundation/PrivateFolder.h"
#include "foundation/WorkerPool.h"
#include "image/ImageDecoder.h"
#include "image/PngWriter.h"
#include "text/SmartWrapArtifacts.h"
#include "text/TesseractTextProvider.h"
#include "text/TextWrapper.h"
#include "support/TestEnvironment.h"

namespace pictova {
namespace {

int run(std::vector<std::string> args) {
  // The pointers lead into the strings of `args`, taken by value, so they stay valid and writable
  // for the whole call.
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  return runTextCommand(int(argv.size()), argv.data());
}

TEST(TextCommandTest, PrintsLinesAndJsonInImagePoints) {
  // Drawn before the private HOME exists: fontconfig then keeps the system's configuration.
  auto rendered = testing::renderText({{"Invoice for March", "Pay to billing@example.com now"}, 22, false, 900},
                                      {"billing@example.com"});
  testing::ScopedHome home;
  auto file = home.home() / "text.png";
  ASSERT_TRUE(writePNG(rendered.bitmap, 2.0, file));  // a 2x image: 144 dpi

  ::testing::internal::CaptureStdout();
  EXPECT_EQ(run({"text", file.string()}), 0);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Invoice for March\nPay to billing@example.com now\n");

  ::testing::internal::CaptureStdout();
  EXPECT_EQ(run({"text", file.string(), "--json"}), 0);
  auto out = nlohmann::json::parse(::testing::internal::GetCapturedStdout());
  EXPECT_EQ(out["image"]["scale"], 2.0);
  EXPECT_EQ(out["lines"].size(), 2u);
  ASSERT_EQ(out["sensitive"].size(), 1u);
  EXPECT_EQ(out["sensitive"][0]["rule"], "emails");
  TextRect found{out["sensitive"][0]["x"], out["sensitive"][0]["y"], out["sensitive"][0]["width"],
                 out["sensitive"][0]["height"]};
  // The drawn box is in pixels of the 2x image and the reported one in points, so a box 300 pixels
  // wide is compared as 150.
  EXPECT_GT(testing::overlapRatio(found, rendered.boxes.at("billing@example.com").dividedBy(2)), 0.6);
  EXPECT_EQ(out["words"].size(), 6u);  // three words a line, the address left out
}

TEST(TextCommandTest, BadInputGivesAMessageAndAnExitStatus) {
  testing::ScopedHome home;
  auto broken = home.home() / "broken.png";
  std::ofstream(broken) << "not a picture";
  ::testing::internal::CaptureStderr();
  // Status 1 stands for a file that cannot be read, broken or missing; status 2 for a command line
  // that is wrong in itself.
  EXPECT_EQ(run({"text", broken.string()}), 1);
  EXPECT_EQ(run({"text", (home.home() / "missing.png").string()}), 1);
  EXPECT_EQ(run({"text"}), 2);
  EXPECT_EQ(run({"text", "--bogus", "x.png"}), 2);
  // One capture spans all four runs, so the messages are searched for rather than compared whole.
  std::string errors = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(errors.find("pictova text: cannot read"), std::string::npos);
  EXPECT_NE(errors.find("unknown option --bogus"), std::string::npos);
}

TEST(SmartWrapTest, WrapsRecognisedWordsAndStoresThePrivateArtifact) {
  auto rendered = testing::renderText({{"alpha beta gamma delta epsilon zeta eta theta iota kappa lambda"}, 24, false, 1200});
  testing::ScopedHome home;
  PrivateFolder::resetForTesting();
  auto original = std::make_shared<const PixelBuffer>(rendered.bitmap);
  ManualMainQueue queue;
  WorkerPool workers(queue, 1);
  std::optional<SmartWrapOutcome> outcome;
  computeSmartWrappedImage(workers, queue, original, true, 1.0, "#336699", std::make_shared<TesseractTextProvider>(queue),
                           [&](SmartWrapOutcome result) { outcome = std::move(result); });
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  // The callback writes `outcome` without a lock, so it has to run on this thread, from inside
  // runUntilIdle. A wrap that never answers ends in the failed assertion below instead of a hang.
  while (!outcome && std::chrono::steady_clock::now() < deadline) {
    queue.runUntilIdle();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_TRUE(outcome);
  ASSERT_TRUE(outcome->image);
  EXPECT_EQ(outcome->image->width(), 600);
  EXPECT_GT(outcome->image->height(), 2 * 24);  // the line no longer fits in 600 pixels
  // The last pixel of the last row, 599 being 600 - 1, shows the fill colour: "#336699" read as
  // red, green, blue, with full alpha.
  const std::uint8_t* corner = outcome->image->pixel(599, outcome->image->height() - 1);
  EXPECT_EQ(std::vector<int>(corner, corner + 4), (std::vector<int>{0x33, 0x66, 0x99, 255}));

  ASSERT_TRUE(outcome->artifact);
  EXPECT_EQ(outcome->artifact->parent_path(), reopenArtifactsFolder());
  struct stat info {};
  ASSERT_EQ(stat(outcome->artifact->c_str(), &info), 0);
  // The mask drops the file type bits and keeps the permissions: read and write for the owner,
  // nothing for others.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  auto decoded = decodeImageFile(*outcome->artifact);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded.image->pixels, *outcome->image);
}

TEST(SmartWrapTest, CaptureWithoutWordsComesBackUnchanged) {
  testing::ScopedHome home;
  PrivateFolder::resetForTesting();
  auto blank = *PixelBuffer::create(400, 300);
  std::fill(blank.data(), blank.data() + blank.byteSize(), 255);
  auto original = std::make_shared<const PixelBuffer>(blank);
  std::shared_ptr<const PixelBuffer> result;
  ManualMainQueue queue;
  TesseractTextProvider provider(queue);
  std::mutex mutex;
  std::condition_variable done;
  // Nothing turns `queue` in this test and the thread blocks below, so the callback must come
  // without the main queue's help, possibly on another thread; hence the mutex.
  TextWrapper::wrapIt(original, true, 1.0, "#000000", provider, [&](std::shared_ptr<const PixelBuffer> wrapped) {
    std::lock_guard lock(mutex);
    result = wrapped;
    done.notify_all();
  });
  std::unique_lock lock(mutex);
  // The predicate also covers an answer that came before the wait began, whose notification would
  // otherwise be missed.
  ASSERT_TRUE(done.wait_for(lock, std::chrono::seconds(60), [&] { return result != nullptr; }));
  // Compares pointers: the very same buffer must come back, not an equal copy.
  EXPECT_EQ(result, original);
}

}  // namespace
}  // namespace pictova
