/*
 * Drives a ScreenshotQueue against a fake surface that answers only when the test says so. A
 * request waits for windowLoaded() and then needs three answers: to the script that adds
 * screenshot mode, to the snapshot, and to the script that removes the mode. The caller's callback
 * comes after the last one. The tests play these steps by hand while pumping the main queue, and
 * interrupt them with cancellations, failures, further requests or the queue's destruction. They
 * check that requests are answered once, with the right image or failure, and how many snapshots
 * that took.
 */
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "FakePageView.h"
#include "editor/EditorPageScripts.h"
#include "editor/ScreenshotQueue.h"
#include "foundation/ManualMainQueue.h"

namespace pictova::testing {
namespace {

// Stores each completion instead of calling it, so a test decides when a step ends and can act
// while it is still open.
class FakeSurface final : public ScreenshotSurface {
 public:
  void evaluateJavaScript(const std::string& script, ScriptCompletion completion) override {
    scripts.push_back(script);
    evaluations.push_back(std::move(completion));
  }
  bool hasDrawableBounds() const override { return drawable; }
  void takeSnapshot(SnapshotCompletion completion) override { snapshots.push_back(std::move(completion)); }

  std::size_t count(const std::string& script) const { return std::count(scripts.begin(), scripts.end(), script); }

  std::vector<std::string> scripts;
  std::vector<ScriptCompletion> evaluations;
  std::vector<SnapshotCompletion> snapshots;
  bool drawable = true;
};

struct Answer {
  EditorImage image;
  std::optional<ScreenshotFailure> failure;
};

class ScreenshotQueueTest : public ::testing::Test {
 protected:
  // The wait for the page happens on the queue's own thread; pump the main queue until the
  // condition holds, with a real deadline so a fault fails instead of hanging.
  bool pumpUntil(const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!condition()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      main.runUntilIdle();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }
  // For checks that something did not happen, where there is no condition to wait for: twenty
  // rounds give stray work at least 20 ms to show up.
  void settle() {
    for (int i = 0; i < 20; ++i) {
      main.runUntilIdle();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  // The callback keeps a reference to the vector, so the vector must outlive the request. One
  // vector passed to several requests collects their answers in order of arrival.
  ScreenshotCallback record(std::vector<Answer>& into) {
    return [&into](EditorImage image, std::optional<ScreenshotFailure> failure) { into.push_back({image, failure}); };
  }
  // Answers the next evaluation (screenshot-mode add or remove).
  void answerEvaluation() {
    ASSERT_TRUE(pumpUntil([&] { return !surface.evaluations.empty(); }));
    // The completion is moved out and erased before it runs, because running it may make the queue
    // start another evaluation, which appends to the same vector.
    auto completion = std::move(surface.evaluations.front());
    surface.evaluations.erase(surface.evaluations.begin());
    completion(ScriptResult::success(nullptr));
  }
  void answerSnapshot(EditorImage image, std::optional<std::string> error = std::nullopt) {
    ASSERT_TRUE(pumpUntil([&] { return !surface.snapshots.empty(); }));
    auto completion = std::move(surface.snapshots.front());
    surface.snapshots.erase(surface.snapshots.begin());
    completion(std::move(image), std::move(error));
  }

  // The queue is built on main and surface, so it is declared after them and destroyed before
  // them. The optional lets a test destroy it early.
  ManualMainQueue main;
  FakeSurface surface;
  std::optional<ScreenshotQueue> screenshots{std::in_place, main, surface};
};

TEST_F(ScreenshotQueueTest, RequestsBeforeTheLoadAreServedInOrderAndTheSecondUsesTheCache) {
  std::vector<Answer> first, second;
  // The first request passes true and the second false, and the second gets the first one's image
  // without a snapshot of its own. When both pass false, as in OnlyOneSnapshotAtATime, each gets
  // its own snapshot.
  screenshots->getScreenshot(true, record(first));
  screenshots->getScreenshot(false, record(second));
  settle();
  EXPECT_TRUE(surface.scripts.empty());  // waiting for the page

  screenshots->windowLoaded();
  answerEvaluation();  // screenshot-mode on
  const auto image = solidImage(7);
  answerSnapshot(image);
  EXPECT_TRUE(first.empty());  // the class is removed before the callback
  answerEvaluation();          // screenshot-mode off
  ASSERT_TRUE(pumpUntil([&] { return first.size() == 1 && second.size() == 1; }));
  EXPECT_EQ(first[0].image, image);
  EXPECT_EQ(second[0].image, image);
  EXPECT_EQ(surface.count(EditorPageScripts::addScreenshotMode()), 1u);
  EXPECT_EQ(surface.count(EditorPageScripts::removeScreenshotMode()), 1u);
  EXPECT_EQ(screenshots->lastScreenshot(), image);
}

TEST_F(ScreenshotQueueTest, ARequestFromBeforeACancellationIsCancelledEvenAfterTheLoad) {
  std::vector<Answer> answers;
  screenshots->getScreenshot(false, record(answers));
  // The cancellation reaches the request while it is still waiting for the page. Loading the page
  // afterwards must not revive it, so no script may run.
  screenshots->cancelPendingScreenshots();
  screenshots->windowLoaded();
  ASSERT_TRUE(pumpUntil([&] { return answers.size() == 1; }));
  EXPECT_FALSE(answers[0].image);
  EXPECT_EQ(answers[0].failure->code, CustomWKWebViewError::screenshotCancelled);
  EXPECT_TRUE(surface.scripts.empty());
}

TEST_F(ScreenshotQueueTest, ASnapshotFinishingAfterACancellationIsCancelledAndNotCached) {
  screenshots->windowLoaded();
  std::vector<Answer> answers;
  screenshots->getScreenshot(true, record(answers));
  answerEvaluation();
  ASSERT_TRUE(pumpUntil([&] { return !surface.snapshots.empty(); }));
  // The wait above places the cancellation between the start and the end of the snapshot. The page
  // is in screenshot mode by then, so the removal script must still run and be answered.
  screenshots->cancelPendingScreenshots();
  answerSnapshot(solidImage(1));
  answerEvaluation();
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0].failure->code, CustomWKWebViewError::screenshotCancelled);
  EXPECT_FALSE(screenshots->lastScreenshot());
  EXPECT_EQ(surface.count(EditorPageScripts::removeScreenshotMode()), 1u);
}

TEST_F(ScreenshotQueueTest, FailuresStillRemoveTheScreenshotClass) {
  screenshots->windowLoaded();
  std::vector<Answer> answers;
  surface.drawable = false;
  screenshots->getScreenshot(true, record(answers));
  // Without drawable bounds no snapshot is requested, so the two evaluations follow each other
  // directly: mode on, then mode off.
  answerEvaluation();
  answerEvaluation();
  surface.drawable = true;
  screenshots->getScreenshot(false, record(answers));
  answerEvaluation();
  answerSnapshot(nullptr, "renderer crashed");
  answerEvaluation();
  ASSERT_TRUE(pumpUntil([&] { return answers.size() == 2; }));
  EXPECT_EQ(answers[0].failure->code, CustomWKWebViewError::screenshotCompositionFailed);
  EXPECT_EQ(answers[1].failure->code, CustomWKWebViewError::snapshotFailed);
  EXPECT_EQ(answers[1].failure->message, "renderer crashed");
  EXPECT_EQ(surface.count(EditorPageScripts::addScreenshotMode()), 2u);
  EXPECT_EQ(surface.count(EditorPageScripts::removeScreenshotMode()), 2u);
}

TEST_F(ScreenshotQueueTest, OnlyOneSnapshotAtATime) {
  screenshots->windowLoaded();
  std::vector<Answer> answers;
  screenshots->getScreenshot(false, record(answers));
  screenshots->getScreenshot(false, record(answers));
  // The pending count leaves out the request in progress, so two requests give one pending.
  ASSERT_TRUE(pumpUntil([&] { return screenshots->pendingScreenshotRequestCount() == 1; }));
  EXPECT_TRUE(screenshots->isTakingScreenshot());
  EXPECT_EQ(surface.count(EditorPageScripts::addScreenshotMode()), 1u);
  answerEvaluation();
  answerSnapshot(solidImage(1));
  answerEvaluation();
  answerEvaluation();  // the second one starts only now
  answerSnapshot(solidImage(2));
  answerEvaluation();
  ASSERT_TRUE(pumpUntil([&] { return answers.size() == 2; }));
  EXPECT_NE(answers[0].image, answers[1].image);
}

TEST_F(ScreenshotQueueTest, DestroyingTheQueueAnswersEveryRequestOnce) {
  std::vector<Answer> waiting, inFlight;
  screenshots->getScreenshot(false, record(waiting));  // waits for the page forever
  settle();
  screenshots.reset();
  // A second answer would arrive during this settle and make the size check fail.
  settle();
  ASSERT_EQ(waiting.size(), 1u);
  EXPECT_FALSE(waiting[0].image);

  screenshots.emplace(main, surface);
  screenshots->windowLoaded();
  screenshots->getScreenshot(false, record(inFlight));
  ASSERT_TRUE(pumpUntil([&] { return !surface.evaluations.empty(); }));
  screenshots.reset();
  // The queue is gone, but the surface still holds its completion. Calling it must neither touch
  // the destroyed queue nor add a second answer.
  surface.evaluations.front()(ScriptResult::success(nullptr));  // a late answer finds nobody
  settle();
  ASSERT_EQ(inFlight.size(), 1u);
  EXPECT_EQ(inFlight[0].failure->code, CustomWKWebViewError::screenshotCancelled);
}

TEST_F(ScreenshotQueueTest, RequestsForTheSameStateShareOneSnapshotInFlightOrQueued) {
  screenshots->windowLoaded();
  std::vector<Answer> first, joinedInFlight, other, joinedQueued, unkeyed;
  screenshots->getScreenshot(false, record(first), "g/3/2");
  // The first snapshot must be in progress before the others arrive, so that the next request
  // joins a running one and not a queued one.
  ASSERT_TRUE(pumpUntil([&] { return screenshots->isTakingScreenshot(); }));
  screenshots->getScreenshot(false, record(joinedInFlight), "g/3/2");
  screenshots->getScreenshot(false, record(other), "g/4/2");
  screenshots->getScreenshot(false, record(joinedQueued), "g/4/2");
  screenshots->getScreenshot(false, record(unkeyed));
  // Five requests need three snapshots. One is running for g/3/2 and two are pending: g/4/2,
  // shared by two callers, and the request without a key, which joins none.
  ASSERT_TRUE(pumpUntil([&] { return screenshots->pendingScreenshotRequestCount() == 2; }));

  answerEvaluation();
  answerSnapshot(solidImage(1));
  answerEvaluation();
  ASSERT_TRUE(pumpUntil([&] { return first.size() == 1 && joinedInFlight.size() == 1; }));
  EXPECT_EQ(first[0].image, joinedInFlight[0].image);
  EXPECT_TRUE(other.empty());

  answerEvaluation();
  answerSnapshot(solidImage(2));
  answerEvaluation();
  ASSERT_TRUE(pumpUntil([&] { return other.size() == 1 && joinedQueued.size() == 1; }));
  EXPECT_EQ(other[0].image, joinedQueued[0].image);
  EXPECT_NE(other[0].image, first[0].image);

  answerEvaluation();
  answerSnapshot(solidImage(3));
  answerEvaluation();
  ASSERT_TRUE(pumpUntil([&] { return unkeyed.size() == 1; }));
  EXPECT_NE(unkeyed[0].image, other[0].image);
  EXPECT_EQ(surface.count(EditorPageScripts::addScreenshotMode()), 3u);
}

TEST_F(ScreenshotQueueTest, ARequestAfterACancellationDoesNotJoinTheCancelledSnapshot) {
  screenshots->windowLoaded();
  std::vector<Answer> cancelledOne, fresh;
  screenshots->getScreenshot(false, record(cancelledOne), "g/1/1");
  answerEvaluation();
  ASSERT_TRUE(pumpUntil([&] { return !surface.snapshots.empty(); }));
  screenshots->cancelPendingScreenshots();
  screenshots->getScreenshot(false, record(fresh), "g/1/1");
  // The key equals that of the cancelled snapshot, yet the new request counts as pending, so it
  // waits for a picture of its own instead of sharing the cancellation.
  ASSERT_TRUE(pumpUntil([&] { return screenshots->pendingScreenshotRequestCount() == 1; }));
  answerSnapshot(solidImage(1));
  answerEvaluation();
  ASSERT_TRUE(pumpUntil([&] { return cancelledOne.size() == 1; }));
  EXPECT_EQ(cancelledOne[0].failure->code, CustomWKWebViewError::screenshotCancelled);
  const auto second = solidImage(2);
  answerEvaluation();
  answerSnapshot(second);
  answerEvaluation();
  ASSERT_TRUE(pumpUntil([&] { return fresh.size() == 1; }));
  EXPECT_EQ(fresh[0].image, second);
}

}  // namespace
}  // namespace pictova::testing
