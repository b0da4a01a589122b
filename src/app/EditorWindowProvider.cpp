/*
 * Gets editors from the factory by two routes: prewarming, which parks one in warmingController_
 * until its shell is ready and then in warmController_, and a cold start for a capture that finds
 * none. Both go through makeEditorController, which answers once, with a ready controller or with
 * null. A new capture session cancels a prewarm that is scheduled or under way, and the end of the
 * last session schedules the next one.
 */
#include "app/EditorWindowProvider.h"

#include <cmath>

#include "foundation/Log.h"

namespace pictova {

EditorWindowProvider::EditorWindowProvider(MainQueue& queue, EditorControllerFactory factory, double shellReadyTimeout)
    : queue_(queue), factory_(std::move(factory)), shellReadyTimeout_(shellReadyTimeout) {}

EditorWindowProvider::~EditorWindowProvider() {
  // Comes before the editors are closed, so that a callback set off by their closing no longer
  // reaches this object.
  guard_.invalidate();
  discard(warmingController_);
  discard(warmController_);
}

void EditorWindowProvider::discard(const std::shared_ptr<EditorController>& controller) {
  if (!controller) return;
  controller->tearDown();
  controller->closeEditor();
}

void EditorWindowProvider::makeEditorController(bool storeAsWarming, ControllerCompletion completion) {
  std::shared_ptr<EditorController> controller = factory_ ? factory_() : nullptr;
  if (!controller) {
    completion(nullptr);
    return;
  }
  // Stored before the completion can run: a shell that is ready at once ends in prewarmFinished
  // within this call, and that has to find the slot filled in order to empty it.
  if (storeAsWarming) warmingController_ = controller;
  if (controller->isShellReady()) {
    completion(controller);
    return;
  }
  // The shell's answer and the time limit race; whichever comes first answers, the other finds
  // the completion spent.
  const std::uint64_t request = nextRequest_++;
  std::weak_ptr<EditorController> weak = controller;
  auto settle = [this, request, weak, completion](bool ready) {
    shellTimeouts_.erase(request);
    if (completion.called()) return;
    auto controller = weak.lock();
    if (ready && controller) {
      completion(controller);
      return;
    }
    discard(controller);
    completion(nullptr);
  };
  // The timer is entered before the shell is asked, so that an answer given at once finds its
  // entry to erase.
  shellTimeouts_.emplace(request, queue_.postAfter(shellReadyTimeout_, guard_.wrap([settle] { settle(false); })));
  controller->whenShellReady(OnceCallback<bool>(guard_.wrap([settle](bool ready) { settle(ready); })));
}

void EditorWindowProvider::createCold(ColdCompletion completion) {
  makeEditorController(false, guard_.wrap([this, completion](std::shared_ptr<EditorController> controller) {
    if (controller) resetFailures();
    completion(std::move(controller), EditorAcquisitionPath::cold);
  }));
}

std::shared_ptr<EditorController> EditorWindowProvider::takeWarmController() {
  if (!warmController_) return nullptr;
  resetFailures();
  return std::exchange(warmController_, nullptr);
}

void EditorWindowProvider::schedulePrewarm(double delaySeconds) {
  if (!factory_) return;  // no editor can be made: nothing to prewarm
  if (warmController_ || warmingController_ || scheduledPrewarm_.pending()) return;
  if (prewarmRetryPolicy_.consecutiveFailures >= prewarmRetryPolicy_.maximumAttempts) return;
  scheduledPrewarm_ = queue_.postAfter(delaySeconds, guard_.wrap([this] {
    scheduledPrewarm_ = TimerHandle();
    startPrewarming();
  }));
}

void EditorWindowProvider::startPrewarming() {
  if (warmController_ || warmingController_) return;
  const Uuid token = Uuid::generate();
  // Set before the controller is made, since the answer may come before that call returns.
  prewarmToken_ = token;
  makeEditorController(true, guard_.wrap([this, token](std::shared_ptr<EditorController> controller) {
    prewarmFinished(token, std::move(controller));
  }));
}

void EditorWindowProvider::prewarmFinished(const Uuid& token, std::shared_ptr<EditorController> controller) {
  // A prewarm started after the cancelled one has its own token, so a late answer leaves the newer
  // warmingController_ alone.
  if (prewarmToken_ != token) {
    // Cancelled by a capture meanwhile.
    discard(controller);
    return;
  }
  prewarmToken_.reset();
  // Emptied on failure too, or the schedulePrewarm below would take the failed attempt as still
  // running and do nothing.
  warmingController_.reset();
  if (controller) {
    warmController_ = std::move(controller);
    prewarmRetryPolicy_.consecutiveFailures = 0;
    PLOG_DEBUG("editor prewarm ready");
    freedMemory_.returnSoon();
    return;
  }
  // A failure while a capture is in progress is the capture's doing, not the editor's.
  if (!captureState_.sessionIDs.empty()) return;
  const int failuresBefore = prewarmRetryPolicy_.consecutiveFailures++;
  if (prewarmRetryPolicy_.consecutiveFailures < prewarmRetryPolicy_.maximumAttempts) {
    // The wait doubles: 1 s after the first failure (2^0), 2 s after the second (2^1). At the
    // maximum schedulePrewarm refuses too, until a success such as a cold start resets the count.
    const double delay = std::pow(2.0, failuresBefore);
    PLOG_ERROR("editor prewarm failed; retrying in {}s ({}/{})", delay, prewarmRetryPolicy_.consecutiveFailures,
               prewarmRetryPolicy_.maximumAttempts);
    schedulePrewarm(delay);
  } else {
    PLOG_ERROR("editor prewarm disabled after repeated preparation failures");
  }
}

void EditorWindowProvider::beginCaptureSession(const Uuid& id) {
  captureState_.sessionIDs.insert(id);
  captureState_.activeOverlayID = id;
  if (warmController_) warmController_->captureStarting();
  scheduledPrewarm_.cancel();
  scheduledPrewarm_ = TimerHandle();
  if (warmingController_) {
    // With the token gone first, an answer that still arrives counts as cancelled and not as a
    // failure.
    prewarmToken_.reset();
    discard(std::exchange(warmingController_, nullptr));
  }
}

void EditorWindowProvider::endOverlay(const Uuid& id) {
  // If overlay B began after A, the late end of A changes nothing and the actions keep waiting for
  // B.
  if (captureState_.activeOverlayID != id) return;
  captureState_.activeOverlayID.reset();
  // An action that finds a newer overlay up queues itself again behind it.
  auto actions = std::exchange(actionsWaitingForOverlay_, {});
  // The loop runs over a list taken out of the member, so an action that queues itself again does
  // not change the list being walked.
  for (auto& action : actions) action();
}

void EditorWindowProvider::endCaptureSession(const Uuid& id) {
  captureState_.sessionIDs.erase(id);
  // With two sessions open, the end of the first schedules nothing.
  if (captureState_.sessionIDs.empty() && !warmController_ && !warmingController_)
    schedulePrewarm(PREWARM_AFTER_SESSION_SECONDS);
}

void EditorWindowProvider::enqueueForOverlay(std::function<void()> action) {
  actionsWaitingForOverlay_.push_back(std::move(action));
}

}  // namespace pictova
