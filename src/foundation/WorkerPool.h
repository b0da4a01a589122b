#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "foundation/MainQueue.h"

namespace pictova {

// What submit() hands to a job's completion: the result, or the sign that the job failed (it
// threw). A result that is already optional is handed on as it is, empty on failure; a job
// without a result reports true, or false on failure.
template <typename Result>
struct JobOutcome {
  using Type = std::optional<Result>;
};
template <typename Value>
struct JobOutcome<std::optional<Value>> {
  using Type = std::optional<Value>;
};
template <>
struct JobOutcome<void> {
  using Type = bool;
};

// A few threads for background work (decoding, encoding, text recognition, file copies). A job's
// result is handed back on the main queue, where the caller drops it if it went stale. A job that
// throws (std::bad_alloc on a huge image, say) does not end the program: the exception is logged
// and the job's completion still runs once, told that the job failed.
class WorkerPool {
 public:
  using FailureHandler = std::function<void(const std::string& what)>;

  WorkerPool(MainQueue& mainQueue, unsigned threads);
  ~WorkerPool();  // finishes the queued jobs, then joins
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // Runs work on a worker thread, then done(outcome) on the main queue, exactly once; the outcome
  // is JobOutcome<result of work>::Type.
  template <typename Work, typename Done>
  void submit(Work work, Done done) {
    using Result = std::invoke_result_t<Work&>;
    using Outcome = typename JobOutcome<Result>::Type;
    auto shared = std::make_shared<Done>(std::move(done));
    MainQueue* queue = &mainQueue_;
    run(
        [work = std::move(work), shared, queue]() mutable {
          if constexpr (std::is_void_v<Result>) {
            work();
            queue->post([shared] { (*shared)(true); });
          } else {
            auto outcome = std::make_shared<Outcome>(work());
            queue->post([shared, outcome] { (*shared)(std::move(*outcome)); });
          }
        },
        [shared, queue](const std::string&) {
          queue->post([shared] {
            if constexpr (std::is_void_v<Result>) {
              (*shared)(false);
            } else {
              (*shared)(Outcome());
            }
          });
        });
  }

  // Runs work on a worker thread and reports nothing itself. When work throws, the exception is
  // logged and failed (when given) runs on the worker thread with its description, so that a job
  // that owes someone an answer can still give it.
  void run(std::function<void()> work, FailureHandler failed = nullptr);

  // The program's pool, two threads.
  static WorkerPool& shared();

 private:
  struct Job {
    std::function<void()> work;
    FailureHandler failed;
  };
  void loop();
  static void perform(Job& job);

  MainQueue& mainQueue_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Job> jobs_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace pictova
