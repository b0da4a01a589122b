#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "editor/EditorPageView.h"
#include "editor/SerialTaskQueue.h"
#include "foundation/MainQueue.h"
#include "foundation/OnceCallback.h"
#include "foundation/WeakGuard.h"

namespace pictova {

// What the snapshot machinery needs of the web view.
class ScreenshotSurface {
 public:
  using SnapshotCompletion = std::function<void(EditorImage, std::optional<std::string> error)>;
  virtual ~ScreenshotSurface() = default;
  virtual void evaluateJavaScript(const std::string& script, ScriptCompletion completion) = 0;
  // The view has a positive width and height.
  virtual bool hasDrawableBounds() const = 0;
  // Snapshot of the view's bounds after the next screen update; completes on the main thread.
  virtual void takeSnapshot(SnapshotCompletion completion) = 0;
};

// Snapshots of the editor page, one at a time. A request first waits on the serial
// "screenshot-queue" until the page is loaded, then joins the main thread's list; the page is
// put into "screenshot-mode" for the snapshot. Requests made before a cancellation end with
// screenshotCancelled, whenever they are served. A request that names the page state it wants
// (a non-empty join key) shares the snapshot of an earlier request for the same state, in flight
// or queued, instead of taking another one. Every callback runs exactly once, on the main thread.
// All members except the page-load condition are main-thread state.
class ScreenshotQueue {
 public:
  ScreenshotQueue(MainQueue& mainQueue, ScreenshotSurface& surface);
  ~ScreenshotQueue();
  ScreenshotQueue(const ScreenshotQueue&) = delete;
  ScreenshotQueue& operator=(const ScreenshotQueue&) = delete;

  // joinKey names the page state the caller wants a picture of (empty: never shared).
  void getScreenshot(bool saveCache, ScreenshotCallback callback, std::string joinKey = {});
  void windowLoaded();
  void markPageNotLoaded();
  bool isPageLoaded() const;
  // Increases the cancellation generation and wakes every waiting request.
  void cancelPendingScreenshots();
  void discardCachedScreenshot() { lastScreenshot_.reset(); }

  EditorImage lastScreenshot() const { return lastScreenshot_; }
  bool isTakingScreenshot() const { return isTakingScreenshot_; }
  std::size_t pendingScreenshotRequestCount() const { return pendingScreenshotRequests_.size(); }

 private:
  using Completion = OnceCallback<EditorImage, std::optional<ScreenshotFailure>>;
  struct PageLoadCondition {
    std::mutex mutex;
    std::condition_variable condition;
    bool pageLoaded = false;
    std::uint64_t screenshotCancellationGeneration = 0;
    bool viewGone = false;
  };
  struct ScreenshotRequest {
    bool saveCache = false;
    std::uint64_t cancellationGeneration = 0;
    std::string joinKey;
    // The first is the requester's; the rest joined it.
    std::vector<Completion> callbacks;
  };

  std::uint64_t currentCancellationGeneration() const;
  void enqueue(ScreenshotRequest request);
  // Adds the request's callback to an earlier request for the same state; false when none.
  bool joinEarlierRequest(ScreenshotRequest& request);
  void startNextScreenshotIfNeeded();
  void takeFreshScreenshot(ScreenshotRequest request);
  // Takes the page out of screenshot mode, then answers every request that shared the snapshot.
  void finish(EditorImage image, std::optional<ScreenshotFailure> failure);

  MainQueue& mainQueue_;
  ScreenshotSurface& surface_;
  std::shared_ptr<PageLoadCondition> pageLoadCondition_ = std::make_shared<PageLoadCondition>();
  std::deque<ScreenshotRequest> pendingScreenshotRequests_;
  std::optional<ScreenshotRequest> inFlight_;
  bool isTakingScreenshot_ = false;
  EditorImage lastScreenshot_;
  std::unique_ptr<SerialTaskQueue> screenshotQueue_ = std::make_unique<SerialTaskQueue>("screenshot-queue");
  WeakGuard guard_;
};

}  // namespace pictova
