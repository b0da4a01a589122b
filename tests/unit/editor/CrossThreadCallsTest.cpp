// Calls that reach the editor from worker threads: they move to the main queue before anything of
// the editor is read, and find it gone there when it was destroyed meanwhile.
#include <atomic>
#include <latch>
#include <thread>

#include "SessionFixture.h"
#include "editor/EditorTextProcessor.h"
#include "foundation/WorkerPool.h"

namespace pictova::testing {
namespace {

// Answers every export and remembers the thread it was answered on.
struct ThreadRecorder {
  std::vector<EditorExportResult> results;
  std::vector<std::thread::id> threads;
  ExportWaiters::Completion callback() {
    return [this](EditorExportResult result) {
      results.push_back(std::move(result));
      threads.push_back(std::this_thread::get_id());
    };
  }
};

using CrossThreadExports = SessionTest;

TEST_F(CrossThreadExports, AnExportAskedForOnAWorkerIsAnsweredOnTheMainThread) {
  const Uuid generation = startCapture();
  ExportPolicy policy(session);
  ThreadRecorder recorder;
  std::thread worker([&] {
    policy.exportWithFallback(true, 0.0, recorder.callback());  // no time at all
    session.exportWaiters().waitForExport(false, 3.0, recorder.callback());
  });
  // Joining first makes it certain that both calls have returned, so the empty results below mean
  // that they were deferred and not merely slow.
  worker.join();
  // Nothing was read, shown or answered on the worker.
  EXPECT_TRUE(recorder.results.empty());
  EXPECT_TRUE(notifier.bezels.empty());

  // Runs the two moved calls on this thread. The export with no time at all ends at once with a
  // timeout and one bezel, while the other goes on waiting for the page.
  queue.runUntilIdle();
  ASSERT_EQ(recorder.results.size(), 1u);
  EXPECT_EQ(recorder.results[0].error, EditorExportError::renderTimedOut);
  EXPECT_EQ(notifier.bezels.size(), 1u);
  const auto image = solidImage(6);
  // The remaining waiter needs two answers from the page, the screenshot and then the document
  // version, before it gets its image.
  page.answerScreenshot(image);
  page.answer("currentDocumentVersion", version(generation, 0, 0));
  ASSERT_EQ(recorder.results.size(), 2u);
  EXPECT_EQ(recorder.results[1].image, image);
  EXPECT_EQ(recorder.threads, (std::vector<std::thread::id>(2, std::this_thread::get_id())));
}

TEST_F(CrossThreadExports, WaitersAskedForOnAWorkerWhileTheMainThreadRuns) {
  const Uuid generation = startCapture();
  constexpr int kWaiters = 40;
  ThreadRecorder recorder;
  std::atomic<bool> asked{false};
  std::thread worker([&] {
    for (int i = 0; i < kWaiters; ++i) session.exportWaiters().waitForExport(false, 3.0, recorder.callback());
    asked = true;
  });
  // The main thread keeps serving the page meanwhile.
  int answered = 0;
  // Both conditions matter: the worker must have finished asking, and 40 version requests must
  // have been answered. Stopping earlier would leave waiters without a result.
  while (!asked || answered < kWaiters) {
    queue.runUntilIdle();
    while (page.answerScreenshot(solidImage(2))) {
    }
    while (page.answer("currentDocumentVersion", version(generation, 0, 0))) ++answered;
    std::this_thread::yield();
  }
  worker.join();
  EXPECT_EQ(recorder.results.size(), std::size_t(kWaiters));
  for (const auto& result : recorder.results) EXPECT_TRUE(result.image);
  EXPECT_EQ(recorder.threads, (std::vector<std::thread::id>(kWaiters, std::this_thread::get_id())));
}

// The calls are made while the editor is alive, but the queue first runs after it is gone. Each
// callback must still be answered, with cancelled and on the main thread, so that no caller waits
// for ever.
TEST(CrossThreadEditorLifetime, AnExportAskedForOnAWorkerFindsTheEditorGone) {
  ScopedHome home;
  ManualMainQueue queue;
  FakePageView page;
  CaptureImageSources sources;
  RecordingNotifier notifier;
  TestHost host;
  auto session = std::make_unique<EditorSession>(EditorSession::Dependencies{queue, page, sources, notifier, host, home.home()});
  auto policy = std::make_unique<ExportPolicy>(*session);
  ThreadRecorder recorder;
  std::thread worker([&] {
    policy->exportWithFallback(true, 3.0, recorder.callback());
    session->exportWaiters().waitForExport(true, 3.0, recorder.callback());
  });
  worker.join();
  // The policy was built on a reference to the session, so it goes first.
  policy.reset();
  session.reset();
  queue.runUntilIdle();
  ASSERT_EQ(recorder.results.size(), 2u);
  EXPECT_EQ(recorder.results[0].error, EditorExportError::cancelled);
  EXPECT_EQ(recorder.results[1].error, EditorExportError::cancelled);
  EXPECT_EQ(recorder.threads, (std::vector<std::thread::id>(2, std::this_thread::get_id())));
  EXPECT_TRUE(notifier.bezels.empty());
}

// A recogniser that holds its worker until the test lets it answer, from that worker.
class HeldRecognizer final : public TextObservationProvider {
 public:
  void observe(std::shared_ptr<const PixelBuffer>, TextObservationCompletion completion) override {
    started.count_down();
    release.wait();
    completion(std::vector<TextObservation>{});
    answered.count_down();
  }
  std::latch started{1};
  std::latch release{1};
  std::latch answered{1};
};

struct OneImageHost final : TextProcessingHost {
  std::optional<TextProcessingImage> currentImage() const override {
    return TextProcessingImage{solidImage(200, 40, 20), 40};
  }
  bool isRecoveringVisibleEditor() const override { return false; }
  DetectionRuleSwitches redactionRules() const override { return {}; }
};

// Counts a call to any of its three methods, so a count of 0 shows that nothing reached the sink.
struct CountingSink final : RecognizedTextSink {
  int calls = 0;
  void showRedactStatus(const std::string&) override { ++calls; }
  void reloadLegacyDocument(const Uuid&) override { ++calls; }
  void applyRedactColorChange() override { ++calls; }
};

TEST(CrossThreadEditorLifetime, ARecognitionEndingOnAWorkerAfterTheEditorWentAwayChangesNothing) {
  ScopedHome home;
  ManualMainQueue queue;
  WorkerPool workers(queue, 1);
  FakePageView page;
  CaptureImageSources sources;
  RecordingNotifier notifier;
  TestHost host;
  OneImageHost textHost;
  CountingSink sink;
  auto recognizer = std::make_shared<HeldRecognizer>();
  auto session = std::make_unique<EditorSession>(EditorSession::Dependencies{queue, page, sources, notifier, host, home.home()});
  auto processor = std::make_unique<EditorTextProcessor>(queue, workers, *session, textHost, sink, nullptr, recognizer);
  const Uuid generation = Uuid::generate();
  session->beginCaptureLoad(generation, 5.0, [](std::optional<EditorCaptureLoadError>) {});
  // Reports the capture as ready for the same generation that the load began with, so that text
  // processing has a loaded capture to work on.
  session->onWebViewUserEvents("captureReady", nlohmann::json{{"generationID", generation.string()}});

  int answers = 0;
  processor->processText(generation, [&](const std::optional<TextProcessingError>&) { ++answers; });
  // A second request for the same generation, this time from another thread, so one request made
  // on the main thread and one that has to move there are both open when the editor goes away.
  std::thread caller([&] { processor->processText(generation, [&](const std::optional<TextProcessingError>&) { ++answers; }); });
  caller.join();
  recognizer->started.wait();
  // The editor goes away on the main thread while its recognition still runs on the worker.
  processor.reset();
  session.reset();
  // Released after both resets, while the pool's single worker is still held. A destructor that
  // waited for the recognition to end would therefore hang the test here.
  recognizer->release.count_down();
  // Waits for the completion to return before the queue runs, so that anything it posted to the
  // main thread is handled before the checks.
  recognizer->answered.wait();
  queue.runUntilIdle();
  // Unlike the exports above, which are answered with cancelled, these completions are not called
  // at all.
  EXPECT_EQ(answers, 0);
  EXPECT_EQ(sink.calls, 0);
  EXPECT_EQ(page.pendingCount("updateOCR"), 0u);
}

}  // namespace
}  // namespace pictova::testing
