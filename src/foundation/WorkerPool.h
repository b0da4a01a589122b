#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <type_traits>
#include <vector>

#include "foundation/MainQueue.h"

namespace pictova {

// A few threads for background work (decoding, encoding, text recognition, file copies). A job's
// result is handed back on the main queue, where the caller drops it if it went stale.
class WorkerPool {
 public:
  WorkerPool(MainQueue& mainQueue, unsigned threads);
  ~WorkerPool();  // finishes the queued jobs, then joins
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // Runs work on a worker thread, then done(result) on the main queue.
  template <typename Work, typename Done>
  void submit(Work work, Done done) {
    using Result = std::invoke_result_t<Work>;
    enqueue([this, work = std::move(work), done = std::move(done)]() mutable {
      if constexpr (std::is_void_v<Result>) {
        work();
        mainQueue_.post([done = std::move(done)]() mutable { done(); });
      } else {
        auto result = std::make_shared<Result>(work());
        mainQueue_.post([done = std::move(done), result]() mutable { done(std::move(*result)); });
      }
    });
  }

  // Runs work on a worker thread and reports nothing.
  void run(std::function<void()> work) { enqueue(std::move(work)); }

  // The program's pool, two threads.
  static WorkerPool& shared();

 private:
  void enqueue(std::function<void()> job);
  void loop();

  MainQueue& mainQueue_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> jobs_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace pictova
