#pragma once

#include <functional>
#include <memory>
#include <string>

namespace pictova {

class MainQueue;
class WorkerPool;

// The recogniser's own worker threads. Whoever hands a recognition its completion may drop the
// last reference to the recogniser inside that completion, on one of these very threads, where
// they cannot be joined: they are then handed to the main queue, which joins them once the
// completion has returned. Anywhere else, destroying the workers finishes the queued work and
// joins the threads at once.
class RecognitionWorkers {
 public:
  RecognitionWorkers(MainQueue& mainQueue, unsigned threads);
  ~RecognitionWorkers();
  RecognitionWorkers(const RecognitionWorkers&) = delete;
  RecognitionWorkers& operator=(const RecognitionWorkers&) = delete;

  unsigned threads() const { return threads_; }

  // Runs work on one of the threads. What work holds is released before the thread counts as
  // free of it, so that work may hold the last reference to these workers. When work throws,
  // failed (if given) is called on that thread with what was thrown, so that someone answers.
  void run(std::function<void()> work, std::function<void(const std::string&)> failed = nullptr);

 private:
  MainQueue& mainQueue_;
  unsigned threads_;
  std::shared_ptr<WorkerPool> pool_;
};

}  // namespace pictova
