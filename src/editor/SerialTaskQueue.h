#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace pictova {

// One background thread that runs tasks one after another, in the order they were added.
// Destroying the queue runs the tasks already added, then joins the thread; a task that blocks
// must be woken by its owner before that.
class SerialTaskQueue {
 public:
  explicit SerialTaskQueue(std::string label);
  ~SerialTaskQueue();
  SerialTaskQueue(const SerialTaskQueue&) = delete;
  SerialTaskQueue& operator=(const SerialTaskQueue&) = delete;

  void async(std::function<void()> task);
  const std::string& label() const { return label_; }

 private:
  void run();

  const std::string label_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> tasks_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace pictova
