// Acquisition when no editor can be made: the prepared image still comes, and the completion
// runs once, without waiting for the time limit.
#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "app/EditorAcquirer.h"
#include "app/EditorWindowProvider.h"
#include "foundation/ManualMainQueue.h"
#include "foundation/WorkerPool.h"
#include "image/ImageEncoders.h"
#include "support/TestEnvironment.h"

namespace pictova {
namespace {

// The editor factory gives nothing on every call, so what is under test is how the image
// preparation and the time limit end the request. One row prepares a real PNG and the other a text
// file, and both must end in exactly one answer.
TEST(EditorAcquirer, WithoutAnEditorItAnswersOnceWithTheImageItPrepared) {
  testing::ScopedHome home;
  const auto good = home.home() / "capture.png";
  {
    auto pixels = PixelBuffer::create(12, 8);
    // Only the alpha byte is set, which makes the picture opaque. Its colours don't matter, as the
    // test checks nothing but the width.
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 12; ++x) pixels->pixel(x, y)[3] = 255;
    const auto bytes = *encodeInterlacedPNG(*pixels);
    std::ofstream(good, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
  }
  const auto bad = home.home() / "broken.png";
  { std::ofstream(bad) << "not a picture"; }

  struct Case {
    std::filesystem::path file;
    bool prepared;
  };
  for (const Case& c : {Case{good, true}, Case{bad, false}}) {
    ManualMainQueue queue;
    EditorWindowProvider provider(queue, [] { return std::shared_ptr<EditorController>(); });
    int answers = 0;
    {
      WorkerPool workers(queue, 1);
      EditorAcquirer acquirer(queue, provider, [&](const std::filesystem::path& file, auto done) {
        prepareCaptureImage(workers, file, std::move(done));
      });
      CaptureArtifact artifact;
      artifact.id = Uuid::generate();
      artifact.fileURL = c.file;
      acquirer.acquireEditorAndImage(artifact, [&](std::shared_ptr<EditorController> controller,
                                                   EditorAcquisitionPath path, std::optional<PreparedCaptureImage> image) {
        ++answers;
        EXPECT_EQ(controller, nullptr);
        EXPECT_EQ(path, EditorAcquisitionPath::cold);
        EXPECT_EQ(image.has_value(), c.prepared) << c.file;
        if (image) {
          EXPECT_EQ(image->image->pixels.width(), 12);
        }
      });
      // The queue has not been run since the request, so an answer at this point would mean the
      // completion was called from inside acquireEditorAndImage.
      EXPECT_EQ(answers, 0) << "the image is not there yet";
      // The loop also stops when the request is no longer pending, so a request dropped without an
      // answer fails the count below instead of spinning forever. The clock is not advanced here,
      // so the answer has to come from the preparation and not from the time limit.
      while (answers == 0 && acquirer.pendingCount() == 1) {
        queue.runUntilIdle();
        std::this_thread::yield();
      }
      EXPECT_EQ(acquirer.pendingCount(), 0u);
    }
    EXPECT_EQ(answers, 1) << c.file;
    // The time limit was cancelled with the completion: nothing more happens later.
    queue.advance(EditorAcquirer::ACQUISITION_TIMEOUT_SECONDS + 1);
    EXPECT_EQ(answers, 1) << c.file;
    EXPECT_EQ(queue.pendingTimers(), 0u);
  }
}

}  // namespace
}  // namespace pictova
