#include "editor/ScreenshotQueue.h"

#include "editor/EditorPageScripts.h"
#include "foundation/Log.h"

namespace pictova {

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
    pageLoadCondition_->viewGone = true;
    ++pageLoadCondition_->screenshotCancellationGeneration;
  }
  pageLoadCondition_->condition.notify_all();
  screenshotQueue_.reset();  // lets the waiting requests run out, then joins the thread
  // Everybody still waiting hears about the cancellation, later, from the main queue.
  for (auto& request : pendingScreenshotRequests_) {
    mainQueue_.post([callback = request.callback] { callback(nullptr, cancelled()); });
  }
  if (inFlight_) mainQueue_.post([callback = *inFlight_] { callback(nullptr, cancelled()); });
}

std::uint64_t ScreenshotQueue::currentCancellationGeneration() const {
  std::lock_guard lock(pageLoadCondition_->mutex);
  return pageLoadCondition_->screenshotCancellationGeneration;
}

void ScreenshotQueue::getScreenshot(bool saveCache, ScreenshotCallback callback) {
  Completion completion(std::move(callback));
  const std::uint64_t generation = currentCancellationGeneration();
  auto token = guard_.token();
  screenshotQueue_->async([this, token, condition = pageLoadCondition_, saveCache, generation, completion,
                           &mainQueue = mainQueue_] {
    std::unique_lock lock(condition->mutex);
    if (condition->viewGone) {
      lock.unlock();
      PLOG_ERROR("self is nil!?");
      mainQueue.post([completion] { completion(nullptr, std::nullopt); });
      return;
    }
    while (!condition->pageLoaded && condition->screenshotCancellationGeneration == generation) {
      PLOG_DEBUG("SYNC-CHECK: wait");
      condition->condition.wait(lock);
      if (condition->pageLoaded) break;
    }
    const bool stillCurrent = condition->screenshotCancellationGeneration == generation;
    lock.unlock();
    if (!stillCurrent) {
      mainQueue.post([completion] { completion(nullptr, cancelled()); });
      return;
    }
    mainQueue.post([this, token, saveCache, generation, completion] {
      auto alive = token.lock();
      if (!alive || !*alive) {
        completion(nullptr, cancelled());
        return;
      }
      pendingScreenshotRequests_.push_back({saveCache, generation, completion});
      startNextScreenshotIfNeeded();
    });
  });
}

void ScreenshotQueue::windowLoaded() {
  {
    std::lock_guard lock(pageLoadCondition_->mutex);
    pageLoadCondition_->pageLoaded = true;
    PLOG_DEBUG("SYNC-CHECK: signal");
  }
  pageLoadCondition_->condition.notify_all();
}

void ScreenshotQueue::markPageNotLoaded() {
  std::lock_guard lock(pageLoadCondition_->mutex);
  pageLoadCondition_->pageLoaded = false;
}

bool ScreenshotQueue::isPageLoaded() const {
  std::lock_guard lock(pageLoadCondition_->mutex);
  return pageLoadCondition_->pageLoaded;
}

void ScreenshotQueue::cancelPendingScreenshots() {
  {
    std::lock_guard lock(pageLoadCondition_->mutex);
    ++pageLoadCondition_->screenshotCancellationGeneration;
  }
  pageLoadCondition_->condition.notify_all();
}

void ScreenshotQueue::startNextScreenshotIfNeeded() {
  while (!isTakingScreenshot_ && !pendingScreenshotRequests_.empty()) {
    ScreenshotRequest request = std::move(pendingScreenshotRequests_.front());
    pendingScreenshotRequests_.pop_front();
    if (request.cancellationGeneration != currentCancellationGeneration()) {
      request.callback(nullptr, cancelled());
      continue;
    }
    if (lastScreenshot_) {
      PLOG_DEBUG("SYNC-CHECK: use cached screenshot");
      request.callback(lastScreenshot_, std::nullopt);
      continue;
    }
    takeFreshScreenshot(std::move(request));
  }
}

void ScreenshotQueue::takeFreshScreenshot(ScreenshotRequest request) {
  isTakingScreenshot_ = true;
  inFlight_ = request.callback;
  lastScreenshot_.reset();
  surface_.evaluateJavaScript(EditorPageScripts::addScreenshotMode(), guard_.wrap([this, request](ScriptResult) mutable {
    if (request.cancellationGeneration != currentCancellationGeneration()) {
      finish(std::move(request), nullptr, cancelled());
      return;
    }
    PLOG_DEBUG("SYNC-CHECK: fresh screenshot");
    if (!surface_.hasDrawableBounds()) {
      if (request.saveCache) lastScreenshot_.reset();
      finish(std::move(request), nullptr, ScreenshotFailure{CustomWKWebViewError::screenshotCompositionFailed, {}});
      return;
    }
    surface_.takeSnapshot(guard_.wrap([this, request](EditorImage image, std::optional<std::string> error) mutable {
      if (request.cancellationGeneration != currentCancellationGeneration()) {
        finish(std::move(request), nullptr, cancelled());
        return;
      }
      if (request.saveCache && image) lastScreenshot_ = image;
      std::optional<ScreenshotFailure> failure;
      if (error) failure = ScreenshotFailure{CustomWKWebViewError::snapshotFailed, *error};
      finish(std::move(request), std::move(image), std::move(failure));
    }));
  }));
}

void ScreenshotQueue::finish(ScreenshotRequest request, EditorImage image, std::optional<ScreenshotFailure> failure) {
  surface_.evaluateJavaScript(EditorPageScripts::removeScreenshotMode(),
                              guard_.wrap([this, request, image, failure](ScriptResult) {
                                request.callback(image, failure);
                                inFlight_.reset();
                                isTakingScreenshot_ = false;
                                startNextScreenshotIfNeeded();
                              }));
}

}  // namespace pictova
