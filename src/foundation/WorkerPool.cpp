/*
 * Runs queued jobs on a fixed set of threads that share one first-in, first-out queue. Callers
 * push under the mutex and wake a thread, which takes a job under the same mutex but runs it
 * unlocked, so that jobs can overlap and may queue more work themselves.
 */
#include "foundation/WorkerPool.h"

#include <exception>

#include "foundation/GLibMainQueue.h"
#include "foundation/Log.h"

namespace pictova {

WorkerPool::WorkerPool(MainQueue& mainQueue, unsigned threads) : mainQueue_(mainQueue) {
  if (threads == 0) threads = 1;
  for (unsigned i = 0; i < threads; ++i) threads_.emplace_back([this] { loop(); });
}

WorkerPool::~WorkerPool() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (auto& thread : threads_) thread.join();
}

void WorkerPool::run(std::function<void()> work, FailureHandler failed) {
  {
    std::lock_guard lock(mutex_);
    jobs_.push_back({std::move(work), std::move(failed)});
  }
  wake_.notify_one();
}

void WorkerPool::perform(Job& job) {
  std::string what;
  try {
    job.work();
    return;
  } catch (const std::exception& error) {
    what = error.what();
  } catch (...) {
    what = "an exception of unknown type";
  }
  PLOG_ERROR("A background job failed: {}", what);
  if (!job.failed) return;
  try {
    // An exception that left the thread function would end the program, so the handler is guarded
    // as well as the job.
    job.failed(what);
  } catch (...) {
    PLOG_ERROR("A background job failed and so did the report of its failure");
  }
}

void WorkerPool::loop() {
  for (;;) {
    Job job;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
      // Stopping alone does not end a thread: it leaves only once the queue is empty, so jobs
      // queued before destruction still run.
      if (jobs_.empty()) return;
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    perform(job);
  }
}

WorkerPool& WorkerPool::shared() {
  static WorkerPool pool(GLibMainQueue::shared(), 2);
  return pool;
}

}  // namespace pictova
