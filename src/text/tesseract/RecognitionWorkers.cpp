#include "text/tesseract/RecognitionWorkers.h"

#include "foundation/MainQueue.h"
#include "foundation/WorkerPool.h"

namespace pictova {

namespace {

// The workers whose job this thread is running, if any.
thread_local const RecognitionWorkers* runningFor = nullptr;

}  // namespace

RecognitionWorkers::RecognitionWorkers(MainQueue& mainQueue, unsigned threads)
    : mainQueue_(mainQueue), threads_(threads > 0 ? threads : 1), pool_(std::make_shared<WorkerPool>(mainQueue, threads_)) {}

RecognitionWorkers::~RecognitionWorkers() {
  if (runningFor == this) {
    mainQueue_.post([pool = std::move(pool_)] {});
  }
}

void RecognitionWorkers::run(std::function<void()> work, std::function<void(const std::string&)> failed) {
  pool_->run(
      [this, work = std::move(work)]() mutable {
        runningFor = this;
        // Cleared on the way out whether work returns or throws.
        struct Leave {
          std::function<void()>& work;
          ~Leave() {
            // May destroy this object: nothing of it is touched afterwards.
            work = nullptr;
            runningFor = nullptr;
          }
        } leave{work};
        work();
      },
      std::move(failed));
}

}  // namespace pictova
