/*
 * Checks the pieces that carry work to and from the main queue: timed and posted tasks, one-shot
 * and owner-bound callbacks, background jobs and the delayed trim of freed memory. Most tests
 * drive a ManualMainQueue, whose clock the test moves with advance(), so due times are exact and
 * nothing sleeps; the GLib test turns the real main loop instead. Handles, guards and pools often
 * sit in inner scopes, because leaving the scope is the event under test. The lambdas write to
 * locals by reference, so those locals must outlive the queue's last run.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <stdexcept>
#include <thread>

#include "foundation/FreedMemory.h"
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
    // The handle dies at the closing brace, which cancels its task long before it is due at 1.0.
    auto dropped = queue.postAfter(1.0, [&] { ran.push_back("dropped"); });
  }
  auto cancelled = queue.postAfter(1.5, [&] { ran.push_back("cancelled"); });
  cancelled.cancel();
  cancelled.cancel();  // twice is harmless
  const double start = queue.uptime();

  // 1.9 passes the due times 0.5, 1.0 and 1.5 but not 2.0, so a cancellation that failed would
  // show up in the list. The task posted by "early" runs within this same call.
  queue.advance(1.9);
  EXPECT_EQ(ran, (std::vector<std::string>{"early", "posted-by-early"}));
  EXPECT_FALSE(early.pending());
  EXPECT_TRUE(late.pending());
  // 1.9 + 0.1 reaches 2.0 exactly: a timer whose due time equals the clock must fire.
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
  // Both tasks are due at 1. The amounts tell them apart: 11 would mean that both ran, 1 that the
  // old one did.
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
  // Turns the loop well past the cancelled timer's 0.01, so that it has had its chance to fire
  // wrongly.
  testing::runMainLoopFor(0.05);
  EXPECT_FALSE(cancelledFired);
  EXPECT_FALSE(timer.pending());
  // Read in this order, the first value can exceed the second only if the two use different
  // clocks.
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
  // The copy shares its state with the original, so calling it uses up both. The result of a call
  // says whether the function ran.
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
    // Cuts off what was wrapped so far, but the guard can wrap anew. Of the calls 1, 10, 100 and
    // 1000 only the first and third count, which gives 101.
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
          [&](std::optional<int> square) {
            EXPECT_EQ(std::this_thread::get_id(), mainThread);
            results.push_back(square.value_or(-1));
          });
    }
  }  // joins after the queued jobs
  // Every job has finished by now, but the completions wait on the queue until this thread runs
  // it.
  EXPECT_TRUE(results.empty());
  queue.runUntilIdle();
  // Two workers may finish in either order, so only the sorted results can be compared.
  std::sort(results.begin(), results.end());
  EXPECT_EQ(results, (std::vector<int>{0, 1, 4, 9, 16, 25, 36, 49}));
  EXPECT_EQ(offMain, 8);
}

// A job that throws (out of memory on a huge image, say) must neither end the program nor leave
// its caller waiting: the failure is logged and the completion runs once, told of it.
TEST(WorkerPool, AJobThatThrowsIsLoggedAndItsCompletionToldOfTheFailure) {
  ManualMainQueue queue;
  testing::LogCapture log;
  std::vector<std::string> heard;
  {
    // With a single worker the jobs run in the order submitted, which lets the test compare the
    // exact order of what was heard.
    WorkerPool pool(queue, 1);
    pool.submit([]() -> int { throw std::bad_alloc(); },
                [&](std::optional<int> value) { heard.push_back(value ? std::to_string(*value) : "int failed"); });
    pool.submit([]() -> std::optional<std::string> { throw std::runtime_error("decoder gave up"); },
                [&](std::optional<std::string> value) { heard.push_back(value.value_or("optional failed")); });
    // An int is no std::exception, so there is no message to log and the fixed text for unknown
    // types appears instead.
    pool.submit([] { throw 42; }, [&](bool done) { heard.push_back(done ? "void done" : "void failed"); });
    // The failure handler posts to the queue itself, and takes the text by value because the
    // reference may be gone when the queue runs.
    pool.run([] { throw std::length_error("band too long"); },
             [&](const std::string& what) { queue.post([&, what] { heard.push_back("run failed: " + what); }); });
    // Without a handler only the log tells of the failure: five errors are logged, but four are
    // heard.
    pool.run([] { throw std::runtime_error("nobody waits"); });
    // The last two jobs succeed, which shows that the worker outlived the five exceptions.
    pool.submit([] { return 7; }, [&](std::optional<int> value) { heard.push_back(std::to_string(value.value_or(-1))); });
    pool.submit([] {}, [&](bool done) { heard.push_back(done ? "void done" : "void failed"); });
  }
  queue.runUntilIdle();
  EXPECT_EQ(heard, (std::vector<std::string>{"int failed", "optional failed", "void failed", "run failed: band too long",
                                             "7", "void done"}));
  EXPECT_EQ(log.linesContaining(" ERROR WorkerPool.perform:").size(), 5u);
  for (const char* what : {"std::bad_alloc", "decoder gave up", "an exception of unknown type", "band too long",
                           "nobody waits"})
    EXPECT_EQ(log.linesContaining(std::string("A background job failed: ") + what).size(), 1u) << what;
}

}  // namespace
}  // namespace pictova

namespace pictova {
namespace {

// Freed memory goes back to the system once a burst of asks is over, and never after the asker
// is gone.
TEST(FreedMemoryTest, OneTrimAfterTheLastAskAndNoneOnceDestroyed) {
  ManualMainQueue queue;
  {
    FreedMemory memory(queue);
    EXPECT_FALSE(memory.pending());
    memory.returnSoon();
    queue.advance(FreedMemory::DELAY_SECONDS - 0.1);
    EXPECT_TRUE(memory.pending());
    // With D for the delay, the trim moves from D to 2D - 0.1. The next step brings the clock to D
    // + 0.1, past the first due time, and the trim must still be pending.
    memory.returnSoon();  // moves the trim on
    queue.advance(0.2);
    EXPECT_TRUE(memory.pending());
    queue.advance(FreedMemory::DELAY_SECONDS);
    EXPECT_FALSE(memory.pending());
    memory.returnSoon();
  }
  // Destroyed while its trim was pending: nothing is left to run.
  EXPECT_EQ(queue.pendingTimers(), 0u);
}

}  // namespace
}  // namespace pictova
