// The provider's own bookkeeping: capture sessions, actions waiting for the overlay, and the
// prewarm schedule with its back-off. The editor factory here is one that cannot make an editor
// (as when the editor page cannot start), which is all the back-off needs.
#include <gtest/gtest.h>

#include "app/EditorWindowProvider.h"
#include "foundation/ManualMainQueue.h"
#include "support/TestEnvironment.h"

namespace pictova {
namespace {

class EditorWindowProviderTest : public ::testing::Test {
 protected:
  ManualMainQueue queue;
  int factoryCalls = 0;
  EditorWindowProvider provider{queue, [this]() -> std::shared_ptr<EditorController> {
                                  ++factoryCalls;
                                  return nullptr;
                                }};
};

TEST_F(EditorWindowProviderTest, ActionsWaitForTheirOverlayAndRunInOrder) {
  const Uuid first = Uuid::generate();
  const Uuid second = Uuid::generate();
  std::vector<int> ran;
  provider.beginCaptureSession(first);
  EXPECT_TRUE(provider.hasActiveOverlay());
  provider.enqueueForOverlay([&] { ran.push_back(1); });
  provider.enqueueForOverlay([&] { ran.push_back(2); });

  provider.endOverlay(second);  // not the overlay on screen
  EXPECT_TRUE(ran.empty());
  EXPECT_EQ(provider.actionsWaitingForOverlayCount(), 2u);

  provider.endOverlay(first);
  EXPECT_EQ(ran, (std::vector<int>{1, 2}));
  EXPECT_FALSE(provider.hasActiveOverlay());
  EXPECT_EQ(provider.actionsWaitingForOverlayCount(), 0u);
  provider.endOverlay(first);  // once only
  EXPECT_EQ(ran.size(), 2u);
  // The session outlives its overlay until the editor is shown or given up.
  EXPECT_EQ(provider.captureState().sessionIDs, std::set<Uuid>{first});
}

TEST_F(EditorWindowProviderTest, PrewarmWaitsUntilTheLastSessionEnds) {
  const Uuid a = Uuid::generate();
  const Uuid b = Uuid::generate();
  provider.schedulePrewarm(EditorWindowProvider::PREWARM_AT_LAUNCH_SECONDS);
  provider.beginCaptureSession(a);  // cancels the scheduled prewarm
  EXPECT_FALSE(provider.isPrewarmScheduled());
  provider.beginCaptureSession(b);
  provider.endOverlay(b);
  provider.endCaptureSession(a);
  EXPECT_FALSE(provider.isPrewarmScheduled()) << "b is still in progress";
  queue.advance(5);
  EXPECT_EQ(factoryCalls, 0);

  provider.endCaptureSession(b);
  ASSERT_TRUE(provider.isPrewarmScheduled());
  queue.advance(EditorWindowProvider::PREWARM_AFTER_SESSION_SECONDS - 0.01);
  EXPECT_EQ(factoryCalls, 0);
  queue.advance(0.01);
  EXPECT_EQ(factoryCalls, 1);
}

TEST_F(EditorWindowProviderTest, FailedPrewarmsBackOffAndThenStop) {
  testing::LogCapture log;
  provider.resetFailures();
  provider.schedulePrewarm(EditorWindowProvider::PREWARM_AT_LAUNCH_SECONDS);
  provider.schedulePrewarm(0.1);  // one is scheduled already
  struct Step {
    double advance;
    int callsAfter;
    int failuresAfter;
  };
  const Step steps[] = {
      {0.49, 0, 0}, {0.01, 1, 1},  // at launch + 0.5 s
      {0.99, 1, 1}, {0.01, 2, 2},  // 1 s after the first failure
      {1.99, 2, 2}, {0.01, 3, 3},  // 2 s after the second
      {60, 3, 3},                  // then never again
  };
  for (std::size_t i = 0; i < std::size(steps); ++i) {
    queue.advance(steps[i].advance);
    EXPECT_EQ(factoryCalls, steps[i].callsAfter) << "step " << i;
    EXPECT_EQ(provider.prewarmRetryPolicy().consecutiveFailures, steps[i].failuresAfter) << "step " << i;
  }
  EXPECT_EQ(log.linesContaining("editor prewarm failed; retrying in 1s (1/3)").size(), 1u);
  EXPECT_EQ(log.linesContaining("editor prewarm failed; retrying in 2s (2/3)").size(), 1u);
  EXPECT_EQ(log.linesContaining("editor prewarm disabled after repeated preparation failures").size(), 1u);
  EXPECT_EQ(queue.pendingTimers(), 0u);

  // Given up: a finished capture schedules nothing, until the count is reset.
  const Uuid id = Uuid::generate();
  provider.beginCaptureSession(id);
  provider.endCaptureSession(id);
  EXPECT_FALSE(provider.isPrewarmScheduled());
  provider.resetFailures();
  provider.schedulePrewarm(0.5);
  EXPECT_TRUE(provider.isPrewarmScheduled());
}

TEST_F(EditorWindowProviderTest, AFailureDuringACaptureIsNotCounted) {
  testing::LogCapture log;
  const Uuid id = Uuid::generate();
  provider.beginCaptureSession(id);
  provider.startPrewarming();
  EXPECT_EQ(factoryCalls, 1);
  EXPECT_EQ(provider.prewarmRetryPolicy().consecutiveFailures, 0);
  EXPECT_FALSE(provider.isPrewarmScheduled());
  EXPECT_TRUE(log.linesContaining("editor prewarm").empty());
}

TEST_F(EditorWindowProviderTest, NoWarmControllerAndColdCreationReportsNone) {
  EXPECT_EQ(provider.takeWarmController(), nullptr);
  int answers = 0;
  provider.createCold([&](std::shared_ptr<EditorController> controller, EditorAcquisitionPath path) {
    ++answers;
    EXPECT_EQ(controller, nullptr);
    EXPECT_EQ(path, EditorAcquisitionPath::cold);
  });
  EXPECT_EQ(answers, 1);
}

TEST(EditorWindowProviderWithoutEditors, NeverPrewarms) {
  ManualMainQueue queue;
  EditorWindowProvider provider(queue, nullptr);
  provider.schedulePrewarm(0.5);
  const Uuid id = Uuid::generate();
  provider.beginCaptureSession(id);
  provider.endCaptureSession(id);
  EXPECT_FALSE(provider.isPrewarmScheduled());
  EXPECT_EQ(queue.pendingTimers(), 0u);
}

}  // namespace
}  // namespace pictova
