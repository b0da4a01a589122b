/*
 * Serves screenshot requests in two stages. A background thread holds each request until the page
 * is loaded, then posts it to the main thread, where it joins an earlier one, gets the cached
 * image or starts a fresh snapshot. A fresh one goes through a chain of callbacks: script on,
 * snapshot, script off, answers, next request. The cancellation generation, noted when the request
 * is made and compared again at later steps, tells stale requests from current ones. It shares a
 * mutex with the page-load flag because the waiting thread tests both together.
 */
#include "editor/ScreenshotQueue.h"

#include "editor/EditorPageScripts.h"
#include "foundation/Log.h"

namespace pictova {

// Only a failed snapshot carries a message of its own, and a fixed text stands in when that is
// empty.
std::string describe(const ScreenshotFailure& failure) {
  switch (failure.code) {
    case CustomWKWebViewError::screenshotCancelled:
      return "screenshotCancelled";
    case CustomWKWebViewError::screenshotCompositionFailed:
      return "screenshotCompositionFailed";
    case CustomWKWebViewError::snapshotFailed:
      return failure.message.empty() ? "snapshot failed" : failure.message;
  }
  return "unknown";
}

namespace {
ScreenshotFailure cancelled() { return {CustomWKWebViewError::screenshotCancelled, {}}; }
}  // namespace

ScreenshotQueue::ScreenshotQueue(MainQueue& mainQueue, ScreenshotSurface& surface)
    : mainQueue_(mainQueue), surface_(surface) {}

ScreenshotQueue::~ScreenshotQueue() {
  guard_.invalidate();
  {
    std::lock_guard lock(pageLoadCondition_->mutex);
    // The flag turns away requests whose task has not begun; the new generation ends the wait of
    // the one already blocked.
    pageLoadCondition_->viewGone = true;
    ++pageLoadCondition_->screenshotCancellationGeneration;
  }
  // Has to come before the join below, which would not return while a request still waits for the
  // page.
  pageLoadCondition_->condition.notify_all();
  screenshotQueue_.reset();  // lets the waiting requests run out, then joins the thread
  // Everybody still waiting hears about the cancellation, later, from the main queue.
  for (auto& request : pendingScreenshotRequests_) {
    for (auto& callback : request.callbacks) mainQueue_.post([callback] { callback(nullptr, cancelled()); });
  }
  if (inFlight_) {
    for (auto& callback : inFlight_->callbacks) mainQueue_.post([callback] { callback(nullptr, cancelled()); });
  }
}

std::uint64_t ScreenshotQueue::currentCancellationGeneration() const {
  std::lock_guard lock(pageLoadCondition_->mutex);
  return pageLoadCondition_->screenshotCancellationGeneration;
}

void ScreenshotQueue::getScreenshot(bool saveCache, ScreenshotCallback callback, std::string joinKey) {
  Completion completion(std::move(callback));
  // Noted at call time, so a later cancellation is noticed: a request made at generation 3 ends as
  // cancelled once the count is 4.
  const std::uint64_t generation = currentCancellationGeneration();
  auto token = guard_.token();
  // The background task works only on the shared condition and the main queue, not on members,
  // because this object may be going away. `this` is merely passed on and used on the main thread
  // after the token check.
  screenshotQueue_->async([this, token, condition = pageLoadCondition_, saveCache, generation, completion,
                           joinKey = std::move(joinKey), &mainQueue = mainQueue_] {
    std::unique_lock lock(condition->mutex);
    // Here the callback gets neither an image nor a failure, unlike on the cancelled paths.
    if (condition->viewGone) {
      lock.unlock();
      PLOG_ERROR("self is nil!?");
      mainQueue.post([completion] { completion(nullptr, std::nullopt); });
      return;
    }
    // Spurious wake-ups do no harm, as both values are tested again. A waiting request blocks the
    // serial thread, so later requests line up behind it and keep their order.
    while (!condition->pageLoaded && condition->screenshotCancellationGeneration == generation) {
      PLOG_DEBUG("SYNC-CHECK: wait");
      condition->condition.wait(lock);
      if (condition->pageLoaded) break;
    }
    // Compared again after the loop: if the page loaded and a cancellation came before this thread
    // woke, the cancellation wins.
    const bool stillCurrent = condition->screenshotCancellationGeneration == generation;
    lock.unlock();
    if (!stillCurrent) {
      mainQueue.post([completion] { completion(nullptr, cancelled()); });
      return;
    }
    mainQueue.post([this, token, saveCache, generation, completion, joinKey] {
      // The object may have been destroyed while this task sat in the main queue, so members are
      // touched only once the token proves alive.
      auto alive = token.lock();
      if (!alive || !*alive) {
        completion(nullptr, cancelled());
        return;
      }
      enqueue(ScreenshotRequest{saveCache, generation, joinKey, {completion}});
    });
  });
}

void ScreenshotQueue::windowLoaded() {
  {
    // Set under the mutex, so a request between its test and its wait cannot miss the signal.
    std::lock_guard lock(pageLoadCondition_->mutex);
    pageLoadCondition_->pageLoaded = true;
    PLOG_DEBUG("SYNC-CHECK: signal");
  }
  pageLoadCondition_->condition.notify_all();
}

// No wake-up is needed, since nothing waits for the flag to become false.
void ScreenshotQueue::markPageNotLoaded() {
  std::lock_guard lock(pageLoadCondition_->mutex);
  pageLoadCondition_->pageLoaded = false;
}

bool ScreenshotQueue::isPageLoaded() const {
  std::lock_guard lock(pageLoadCondition_->mutex);
  return pageLoadCondition_->pageLoaded;
}

// Requests already on the main-thread list stay there; they are answered as cancelled when their
// turn comes and the generations differ. The one in flight notices at its next callback.
void ScreenshotQueue::cancelPendingScreenshots() {
  {
    std::lock_guard lock(pageLoadCondition_->mutex);
    ++pageLoadCondition_->screenshotCancellationGeneration;
  }
  pageLoadCondition_->condition.notify_all();
}

void ScreenshotQueue::enqueue(ScreenshotRequest request) {
  if (joinEarlierRequest(request)) return;
  pendingScreenshotRequests_.push_back(std::move(request));
  startNextScreenshotIfNeeded();
}

bool ScreenshotQueue::joinEarlierRequest(ScreenshotRequest& request) {
  if (request.joinKey.empty()) return false;
  const auto sameState = [&request](const ScreenshotRequest& earlier) {
    // The generation has to match too, or a request made after a cancellation would share the fate
    // of one made before it.
    return earlier.joinKey == request.joinKey && earlier.cancellationGeneration == request.cancellationGeneration;
  };
  ScreenshotRequest* earlier = nullptr;
  if (inFlight_ && sameState(*inFlight_)) {
    earlier = &*inFlight_;
  } else {
    for (auto& queued : pendingScreenshotRequests_) {
      if (sameState(queued)) {
        earlier = &queued;
        break;
      }
    }
  }
  if (!earlier) return false;
  PLOG_DEBUG("SYNC-CHECK: join the snapshot of the same state");
  // One caller asking for the cache is enough for all who share the snapshot.
  earlier->saveCache = earlier->saveCache || request.saveCache;
  for (auto& callback : request.callbacks) earlier->callbacks.push_back(std::move(callback));
  return true;
}

// Keeps going while requests can be answered at once, as cancelled or from the cache. It stops
// when a snapshot begins, because takeFreshScreenshot sets isTakingScreenshot_; finish calls it
// again afterwards.
void ScreenshotQueue::startNextScreenshotIfNeeded() {
  while (!isTakingScreenshot_ && !pendingScreenshotRequests_.empty()) {
    ScreenshotRequest request = std::move(pendingScreenshotRequests_.front());
    pendingScreenshotRequests_.pop_front();
    if (request.cancellationGeneration != currentCancellationGeneration()) {
      for (auto& callback : request.callbacks) callback(nullptr, cancelled());
      continue;
    }
    // The cached image serves a current request whatever its saveCache or join key, until
    // discardCachedScreenshot clears it.
    if (lastScreenshot_) {
      PLOG_DEBUG("SYNC-CHECK: use cached screenshot");
      for (auto& callback : request.callbacks) callback(lastScreenshot_, std::nullopt);
      continue;
    }
    takeFreshScreenshot(std::move(request));
  }
}

void ScreenshotQueue::takeFreshScreenshot(ScreenshotRequest request) {
  isTakingScreenshot_ = true;
  // Copied before the request is moved away; the callbacks below compare it, as a cancellation can
  // arrive between the steps.
  const std::uint64_t generation = request.cancellationGeneration;
  // Requests for the same state join inFlight_ until the snapshot is handed out.
  inFlight_ = std::move(request);
  lastScreenshot_.reset();
  surface_.evaluateJavaScript(EditorPageScripts::addScreenshotMode(), guard_.wrap([this, generation](ScriptResult) {
    if (generation != currentCancellationGeneration()) {
      finish(nullptr, cancelled());
      return;
    }
    PLOG_DEBUG("SYNC-CHECK: fresh screenshot");
    // Screenshot mode is already on by now, so even this failure goes through finish to take it
    // off.
    if (!surface_.hasDrawableBounds()) {
      finish(nullptr, ScreenshotFailure{CustomWKWebViewError::screenshotCompositionFailed, {}});
      return;
    }
    surface_.takeSnapshot(guard_.wrap([this, generation](EditorImage image, std::optional<std::string> error) {
      if (generation != currentCancellationGeneration()) {
        finish(nullptr, cancelled());
        return;
      }
      // Read from inFlight_ rather than from an earlier copy, because a joining request may have
      // turned saveCache on in the meantime. The generation check above keeps a cancelled image
      // out of the cache.
      if (inFlight_ && inFlight_->saveCache && image) lastScreenshot_ = image;
      std::optional<ScreenshotFailure> failure;
      if (error) failure = ScreenshotFailure{CustomWKWebViewError::snapshotFailed, *error};
      finish(std::move(image), std::move(failure));
    }));
  }));
}

void ScreenshotQueue::finish(EditorImage image, std::optional<ScreenshotFailure> failure) {
  surface_.evaluateJavaScript(EditorPageScripts::removeScreenshotMode(),
                              guard_.wrap([this, image, failure](ScriptResult) {
                                std::vector<Completion> callbacks;
                                // The request stays in flight until the script has completed, so
                                // others can join up to this point. It is cleared before the
                                // callbacks run, so they find isTakingScreenshot() false.
                                if (inFlight_) callbacks = std::move(inFlight_->callbacks);
                                inFlight_.reset();
                                isTakingScreenshot_ = false;
                                for (auto& callback : callbacks) callback(image, failure);
                                startNextScreenshotIfNeeded();
                              }));
}

}  // namespace pictova
