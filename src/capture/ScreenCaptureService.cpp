/*
 * Runs one screen capture at a time, from the request to the answer its caller gets. A request
 * passes the access check and the generation gate, then a region or window selection on overlays,
 * then the backend, whose result is handled on the main thread. A CaptureState shared by the
 * callbacks carries the id, trace, screens and completion through these steps. The gate decides
 * who answers: the timeout and finish both call end(), and only the one that succeeds goes on to
 * the completion, so late results are dropped and their files deleted.
 */
#include "capture/ScreenCaptureService.h"

#include <filesystem>
#include <system_error>

#include "foundation/Log.h"
#include "foundation/OnceCallback.h"

namespace pictova {

// Held by shared pointer in the timeout, the selection callbacks and the backend completion, so it
// lives until the last of them has gone, even past the end of the capture.
struct ScreenCaptureService::CaptureState {
  CaptureContext context;
  OnceCallback<std::optional<CaptureArtifact>> completion;
  // The screens as the overlays showed them; taken once per capture, so a switch from region
  // to window selection keeps the still copies the user saw first.
  std::vector<CaptureScreen> screens;
  bool screensTaken = false;
  double selectionStartedAt = 0;
};

// Remembers the constructing thread as the main thread. Requests and backend completions are
// compared with it, so the service must be built on the thread that runs the queue.
ScreenCaptureService::ScreenCaptureService(MainQueue& queue, ScreenAccess& access, SelectionOverlayFactory& overlays,
                                           CaptureBackend& backend, UserNotifier& notifier)
    : queue_(queue),
      access_(access),
      overlays_(overlays),
      backend_(backend),
      notifier_(notifier),
      mainThread_(std::this_thread::get_id()) {}

// The guard goes first, so that no wrapped callback enters the service while the selectors are
// being cancelled.
ScreenCaptureService::~ScreenCaptureService() {
  guard_.invalidate();
  // A backend still working for the capture learns from isActive() that nobody waits for it.
  if (auto id = captureGeneration_->activeID()) captureGeneration_->end(*id);
  if (regionSelector_) regionSelector_->cancel();
  if (windowSelector_) windowSelector_->cancel();
}

// False while the backend looks up windows or produces the image, although the capture is still
// active then: a selector is taken out of its member before that work begins.
bool ScreenCaptureService::isSelecting() const {
  return (regionSelector_ && regionSelector_->isActive()) || (windowSelector_ && windowSelector_->isActive());
}

void ScreenCaptureService::capture(bool onlyWindow, std::function<void(const Uuid&)> willStart,
                                   Completion completion) {
  if (std::this_thread::get_id() != mainThread_) {
    // Nothing of the service is read here: the request moves to the main queue, which finds out
    // there whether the service still exists.
    guard_.onMainQueue(
        queue_,
        [this](bool window, std::function<void(const Uuid&)> starting, Completion done) {
          startCapture(window, std::move(starting), std::move(done));
        },
        [](bool, const std::function<void(const Uuid&)>&, const Completion& done) {
          // With the service gone the caller still gets an answer, an empty one.
          if (done) done(std::nullopt);
        })(onlyWindow, std::move(willStart), std::move(completion));
    return;
  }
  startCapture(onlyWindow, std::move(willStart), std::move(completion));
}

// Refuses before any capture state exists: without access, or while another capture is active, the
// caller gets an empty result at once, willStart is not called and the active capture is left
// alone.
void ScreenCaptureService::startCapture(bool onlyWindow, std::function<void(const Uuid&)> willStart,
                                        Completion completion) {
  OnceCallback<std::optional<CaptureArtifact>> once(
      [completion = std::move(completion)](std::optional<CaptureArtifact> artifact) {
        if (completion) completion(std::move(artifact));
      });
  if (!access_.hasAccess()) {
    PLOG_WARNING("screen capture access is missing; showing the permissions window");
    access_.showPermissionsWindow();
    once(std::nullopt);
    return;
  }
  const Uuid id = Uuid::generate();
  if (!captureGeneration_->begin(id)) {
    PLOG_DEBUG("capture request ignored because another capture is already active");
    once(std::nullopt);
    return;
  }
  auto state = std::make_shared<CaptureState>();
  state->context.id = id;
  state->context.trace = std::make_shared<EditorPerformanceTrace>(id);
  // Captures the gate and the id rather than the service, so a backend thread can ask without
  // touching the service.
  state->context.isActive = [gate = captureGeneration_, id] { return gate->isActive(id); };
  state->completion = std::move(once);

  // Armed before willStart and the selection, so the limit covers the whole capture, including the
  // time the user spends choosing.
  scheduleCaptureTimeout(state);
  if (willStart) willStart(id);
  if (!captureGeneration_->isActive(id)) return;  // the caller ended it in willStart
  if (onlyWindow)
    runWindowFlow(state);
  else
    runRegionFlow(state);
}

void ScreenCaptureService::scheduleCaptureTimeout(const StatePtr& state) {
  captureTimeoutWorkItem_ = queue_.postAfter(CAPTURE_TIMEOUT_SECONDS, guard_.wrap([this, state] {
    const Uuid& id = state->context.id;
    // end() is the deciding step: once finish has ended the capture, the timeout does nothing.
    if (!captureGeneration_->isActive(id) || !captureGeneration_->end(id)) return;
    PLOG_ERROR("capture timed out");
    state->context.trace->setMetadata("outcome", "capture-timeout");
    state->context.trace->finish();
    // cancel() closes the overlays without reporting a result, so the completion below is the one
    // answer.
    if (regionSelector_) regionSelector_->cancel();
    if (windowSelector_) windowSelector_->cancel();
    regionSelector_.reset();
    windowSelector_.reset();
    backend_.captureEnded();
    state->completion(std::nullopt);
    notifier_.showBezel("Screenshot timed out", "no-image");
  }));
}

void ScreenCaptureService::ensureScreens(const StatePtr& state) {
  // A flag rather than a test for an empty list, so that an empty snapshot is not taken again
  // either.
  if (state->screensTaken) return;
  state->screens = overlays_.snapshotScreens();
  state->screensTaken = true;
}

namespace {

// Starts either selection with the trace events both report while their capture is the active
// one: the overlay shown (once) and the selection ended.
template <typename Selector, typename Done>
void beginTracedSelection(Selector& selector, const CaptureContext& context, Done done) {
  // Copies, so that the two callbacks depend neither on the service nor on the lifetime of the
  // context reference.
  auto isActive = context.isActive;
  auto trace = context.trace;
  selector.begin(
      [isActive, trace] {
        if (isActive()) trace->recordEventOnce("captureOverlayPresented");
      },
      [isActive, trace] {
        if (isActive()) trace->recordEvent("captureSelectionEnded");
      },
      std::move(done));
}

}  // namespace

void ScreenCaptureService::runRegionFlow(const StatePtr& state) {
  // Comes before the overlays open, so that they cannot appear in the still copies.
  ensureScreens(state);
  backend_.prepareRegionCapture(state->screens);
  auto coordinator = std::make_unique<RegionSelectionCoordinator>(queue_, overlays_, state->screens);
  auto* selector = coordinator.get();
  regionSelector_ = std::move(coordinator);
  state->selectionStartedAt = queue_.uptime();
  beginTracedSelection(
      *selector, state->context,
      guard_.wrap([this, state, selector](RegionSelectionResult result) {
        // A capture that has ended, by timeout for example, must not reach the backend or open a
        // second selection.
        if (!state->context.isActive()) return;
        std::unique_ptr<RegionSelectionCoordinator> finished;
        // The coordinator is calling this very callback. The local keeps it alive until the
        // callback returns, while finish, which resets regionSelector_, finds the member empty.
        // The comparison leaves a different coordinator where it is.
        if (regionSelector_.get() == selector) finished = std::move(regionSelector_);
        switch (result.kind) {
          case RegionSelectionResult::Kind::Cancelled:
            PLOG_DEBUG("region selection cancelled");
            finish(state, std::nullopt);
            break;
          case RegionSelectionResult::Kind::SwitchToWindow:
            PLOG_DEBUG("region selection switched to window capture");
            // The same state goes on with its id, screens and timeout, so time spent on the region
            // selection counts towards the limit.
            runWindowFlow(state);
            break;
          case RegionSelectionResult::Kind::Selected:
            PLOG_DEBUG("region selection elapsed: {:.3f}s", queue_.uptime() - state->selectionStartedAt);
            backend_.captureRegion(*result.selection, state->context, backendCompletion(state));
            break;
        }
      }));
}

// Three lookup outcomes end the capture early. Only the first hands an error to fail, which then
// asks about access before choosing its notice; the other two show their message whatever the
// access.
void ScreenCaptureService::runWindowFlow(const StatePtr& state) {
  ensureScreens(state);
  const double lookupStarted = queue_.uptime();
  WindowLookupResult lookup = backend_.lookupWindows(state->screens);
  if (lookup.error) {
    PLOG_ERROR("window lookup failed: {}", *lookup.error);
    fail(state, lookup.message.value_or("Window capture failed"), lookup.error);
    return;
  }
  if (!lookup.hasContent) {
    PLOG_ERROR("window lookup returned no content");
    fail(state, "Window capture failed", std::nullopt);
    return;
  }
  if (lookup.windows.empty()) {
    PLOG_ERROR("window lookup returned no selectable windows");
    fail(state, "No windows to capture", std::nullopt);
    return;
  }
  PLOG_DEBUG("window lookup elapsed: {:.3f}s", queue_.uptime() - lookupStarted);

  auto coordinator =
      std::make_unique<WindowSelectionCoordinator>(queue_, overlays_, state->screens, std::move(lookup.windows));
  auto* selector = coordinator.get();
  windowSelector_ = std::move(coordinator);
  state->selectionStartedAt = queue_.uptime();
  beginTracedSelection(
      *selector, state->context,
      guard_.wrap([this, state, selector](std::optional<SelectableWindow> window) {
        if (!state->context.isActive()) return;
        // Keeps the calling coordinator alive to the end of the callback, as in the region flow.
        std::unique_ptr<WindowSelectionCoordinator> finished;
        if (windowSelector_.get() == selector) finished = std::move(windowSelector_);
        if (!window) {
          PLOG_DEBUG("window selection cancelled");
          finish(state, std::nullopt);
          return;
        }
        PLOG_DEBUG("window selection elapsed: {:.3f}s", queue_.uptime() - state->selectionStartedAt);
        backend_.captureWindow(*window, state->screens, state->context, backendCompletion(state));
      }));
}

namespace {

// Without the service nobody will take the file: it must not be left behind.
void deleteCapturedFile(const std::optional<CaptureBackendResult>& result) {
  if (!result) return;
  if (const auto* image = std::get_if<CapturedImage>(&*result)) {
    // With an error_code the removal reports a failure there instead of throwing.
    std::error_code ignored;
    std::filesystem::remove(image->fileURL, ignored);
  }
}

}  // namespace

// Lets a backend answer from any thread. An answer from another thread goes through the main
// queue; one on the main thread is handled at once, without waiting for a queue turn. If the
// service has gone, either path deletes the file.
CaptureBackendCompletion ScreenCaptureService::backendCompletion(const StatePtr& state) {
  auto fromAnyThread = guard_.onMainQueue(
      queue_, [this, state](std::optional<CaptureBackendResult> result) { handleBackendResult(state, std::move(result)); },
      [](const std::optional<CaptureBackendResult>& result) { deleteCapturedFile(result); });
  // The token and the thread id are copies, so both checks are made before the service, which may
  // no longer exist, is touched.
  return [this, alive = guard_.token(), mainThread = mainThread_, state,
          fromAnyThread](std::optional<CaptureBackendResult> result) {
    if (std::this_thread::get_id() != mainThread) {
      fromAnyThread(std::move(result));
    } else if (WeakGuard::isAlive(alive)) {
      handleBackendResult(state, std::move(result));
    } else {
      deleteCapturedFile(result);
    }
  };
}

void ScreenCaptureService::handleBackendResult(const StatePtr& state, std::optional<CaptureBackendResult> result) {
  if (!result) {
    // The backend saw the capture end and dropped its work.
    return;
  }
  if (auto* failure = std::get_if<CaptureFailure>(&*result)) {
    fail(state, failure->message, failure->error);
    return;
  }
  finish(state, std::get<CapturedImage>(std::move(*result)));
}

void ScreenCaptureService::fail(const StatePtr& state, const std::string& message, std::optional<std::string> error) {
  // finish passes over an ended capture silently; without this test a late failure would still
  // bring up a notice after the capture had been answered.
  if (!captureGeneration_->isActive(state->context.id)) return;
  finish(state, std::nullopt);
  failureNotice_ = queue_.postAfter(FAILURE_NOTICE_DELAY_SECONDS, guard_.wrap([this, message, error] {
    // Access is asked when the notice is due, not when the failure came. A failure with an
    // underlying error while access is missing leads to the permissions window instead of the
    // bezel.
    if (!error || access_.hasAccess())
      notifier_.showBezel(message, "no-image");
    else
      access_.showPermissionsWindow();
  }));
}

void ScreenCaptureService::finish(const StatePtr& state, std::optional<CapturedImage> image) {
  const Uuid& id = state->context.id;
  if (!captureGeneration_->end(id)) {
    // Timed out or superseded: the caller has heard its answer already.
    if (image) {
      std::error_code ignored;
      std::filesystem::remove(image->fileURL, ignored);
      PLOG_DEBUG("deleted a capture that arrived after its capture had ended");
    }
    return;
  }
  // Everything is cleared before the completion runs. The gate is free by now, so a completion
  // that starts a new capture is admitted; clearing afterwards would cancel that capture's timeout
  // and destroy its selector.
  captureTimeoutWorkItem_.cancel();
  regionSelector_.reset();
  windowSelector_.reset();
  backend_.captureEnded();
  if (!image) {
    state->context.trace->setMetadata("outcome", "cancelled-or-failed");
    state->context.trace->finish();
    state->completion(std::nullopt);
    return;
  }
  // Unlike the empty case above, the trace is not finished here: it stays open and travels on with
  // the artifact.
  state->completion(CaptureArtifact{id, image->fileURL, image->pixelWidth, image->pixelHeight, image->scale,
                                    image->rectInDisplaySpace, state->context.trace});
}

}  // namespace pictova
