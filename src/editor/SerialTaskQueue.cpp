/*
 * Runs tasks in order on one background thread. The mutex guards the list and the stop flag, and
 * the condition variable wakes the worker when either changes.
 */
#include "editor/SerialTaskQueue.h"

#include <pthread.h>

namespace pictova {

SerialTaskQueue::SerialTaskQueue(std::string label) : label_(std::move(label)), thread_([this] { run(); }) {}

SerialTaskQueue::~SerialTaskQueue() {
  {
    std::lock_guard guard(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

void SerialTaskQueue::async(std::function<void()> task) {
  {
    std::lock_guard guard(mutex_);
    tasks_.push_back(std::move(task));
  }
  wake_.notify_one();
}

void SerialTaskQueue::run() {
  // Thread names are limited to 15 characters.
  pthread_setname_np(pthread_self(), label_.substr(0, 15).c_str());
  for (;;) {
    std::function<void()> task;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
      // Stopping alone does not end the loop: with two tasks left, both run first.
      if (tasks_.empty()) return;
      task = std::move(tasks_.front());
      tasks_.pop_front();
    }
    // Runs without the lock, so a task may itself add tasks.
    task();
  }
}

}  // namespace pictova
