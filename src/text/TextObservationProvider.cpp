/*
 * Makes the asynchronous recogniser synchronous: the calling thread sleeps until the completion
 * has stored its result.
 */
#include "text/TextObservationProvider.h"

#include <condition_variable>
#include <mutex>
#include <optional>

namespace pictova {

TextObservationResult observeAndWait(TextObservationProvider& provider, std::shared_ptr<const PixelBuffer> bitmap,
                                     double pixelsPerPoint) {
  struct Wait {
    std::mutex mutex;
    std::condition_variable done;
    std::optional<TextObservationResult> result;
  };
  // Held jointly with the completion, so the mutex and condition outlive this frame if the waiter
  // returns during notify_all.
  auto wait = std::make_shared<Wait>();
  provider.observeAtScale(std::move(bitmap), pixelsPerPoint, [wait](TextObservationResult result) {
    std::lock_guard lock(wait->mutex);
    wait->result = std::move(result);
    wait->done.notify_all();
  });
  std::unique_lock lock(wait->mutex);
  // The predicate also covers an answer that arrived before the wait began.
  wait->done.wait(lock, [&] { return wait->result.has_value(); });
  return std::move(*wait->result);
}

}  // namespace pictova
