#include "foundation/WorkerPool.h"

#include "foundation/GLibMainQueue.h"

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

void WorkerPool::enqueue(std::function<void()> job) {
  {
    std::lock_guard lock(mutex_);
    jobs_.push_back(std::move(job));
  }
  wake_.notify_one();
}

void WorkerPool::loop() {
  for (;;) {
    std::function<void()> job;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
      if (jobs_.empty()) return;
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    job();
  }
}

WorkerPool& WorkerPool::shared() {
  static WorkerPool pool(GLibMainQueue::shared(), 2);
  return pool;
}

}  // namespace pictova
