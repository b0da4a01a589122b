#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "foundation/GLibMainQueue.h"
#include "foundation/ManualMainQueue.h"
#include "foundation/OnceCallback.h"
#include "foundation/WeakGuard.h"
#include "foundation/WorkerPool.h"
#include "support/TestEnvironment.h"

namespace pictova {
namespace {

TEST(ManualMainQueue, TimersRunInDueOrderAndCancelOnDestruction) {
  ManualMainQueue queue;
  std::vector<std::string> ran;
  auto late = queue.postAfter(2.0, [&] { ran.push_back("late"); });
  auto early = queue.postAfter(0.5, [&] {
    ran.push_back("early");
    queue.post([&] { ran.push_back("posted-by-early"); });
  });
  {
    auto dropped = queue.postAfter(1.0, [&] { ran.push_back("dropped"); });
  }
  auto cancelled = queue.postAfter(1.5, [&] { ran.push_back("cancelled"); });
  cancelled.cancel();
  cancelled.cancel();  // twice is harmless
  const double start = queue.uptime();

  queue.advance(1.9);
  EXPECT_EQ(ran, (std::vector<std::string>{"early", "posted-by-early"}));
  EXPECT_FALSE(early.pending());
  EXPECT_TRUE(late.pending());
  queue.advance(0.1);
  EXPECT_EQ(ran.back(), "late");
  EXPECT_DOUBLE_EQ(queue.uptime(), start + 2.0);
  EXPECT_EQ(queue.pendingTimers(), 0u);
  late.cancel();  // after it ran
}

TEST(ManualMainQueue, ReassigningAHandleCancelsTheOldTask) {
  ManualMainQueue queue;
  int fired = 0;
  auto timer = queue.postAfter(1, [&] { fired += 1; });
  timer = queue.postAfter(1, [&] { fired += 10; });
  queue.advance(5);
  EXPECT_EQ(fired, 10);
}

TEST(GLibMainQueue, PostsFromOtherThreadsAndFiresAndCancelsTimers) {
  auto& queue = GLibMainQueue::shared();
  std::atomic<int> posted = 0;
  std::thread worker([&] { queue.post([&] { ++posted; }); });
  worker.join();
  bool fired = false;
  bool cancelledFired = false;
  auto timer = queue.postAfter(0.02, [&] { fired = true; });
  auto cancelled = queue.postAfter(0.01, [&] { cancelledFired = true; });
  cancelled.cancel();
  EXPECT_TRUE(testing::runMainLoopUntil([&] { return fired && posted == 1; }, 5));
  testing::runMainLoopFor(0.05);
  EXPECT_FALSE(cancelledFired);
  EXPECT_FALSE(timer.pending());
  const double a = queue.uptime();
  const double b = monotonicUptime();
  EXPECT_LE(a, b);
}

TEST(OnceCallback, OnlyTheFirstOfAllCopiesRuns) {
  int calls = 0;
  int value = 0;
  OnceCallback<int> done([&](int v) {
    ++calls;
    value = v;
  });
  auto copy = done;
  EXPECT_TRUE(copy(1));
  EXPECT_FALSE(done(2));
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(value, 1);
  EXPECT_TRUE(done.called());
  OnceCallback<> empty;
  EXPECT_FALSE(empty());
}

TEST(WeakGuard, CallbacksOutlivingTheOwnerDoNothing) {
  int calls = 0;
  std::function<void(int)> callback;
  {
    WeakGuard guard;
    callback = guard.wrap([&](int n) { calls += n; });
    callback(1);
    guard.invalidate();
    callback(10);
    callback = guard.wrap([&](int n) { calls += n; });
    callback(100);
  }
  callback(1000);
  EXPECT_EQ(calls, 101);
}

TEST(WorkerPool, ResultsComeBackOnTheMainQueue) {
  ManualMainQueue queue;
  std::vector<int> results;
  std::thread::id mainThread = std::this_thread::get_id();
  std::atomic<int> offMain = 0;
  {
    WorkerPool pool(queue, 2);
    for (int i = 0; i < 8; ++i) {
      pool.submit(
          [&, i] {
            if (std::this_thread::get_id() != mainThread) ++offMain;
            return i * i;
          },
          [&](int square) {
            EXPECT_EQ(std::this_thread::get_id(), mainThread);
            results.push_back(square);
          });
    }
  }  // joins after the queued jobs
  EXPECT_TRUE(results.empty());
  queue.runUntilIdle();
  std::sort(results.begin(), results.end());
  EXPECT_EQ(results, (std::vector<int>{0, 1, 4, 9, 16, 25, 36, 49}));
  EXPECT_EQ(offMain, 8);
}

}  // namespace
}  // namespace pictova
