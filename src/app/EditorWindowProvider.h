#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "app/EditorAcquisitionPath.h"
#include "app/EditorCaptureSessionState.h"
#include "app/EditorController.h"
#include "foundation/FreedMemory.h"
#include "foundation/MainQueue.h"
#include "foundation/OnceCallback.h"
#include "foundation/Uuid.h"
#include "foundation/WeakGuard.h"

namespace pictova {

// Keeps one editor controller ready in advance (prewarmed) so that a capture shows at once,
// makes controllers on demand, and follows the captures in progress so that it neither prewarms
// while the user selects nor lets an editor appear over a selection overlay. Main thread only.
class EditorWindowProvider {
 public:
  using ControllerCompletion = OnceCallback<std::shared_ptr<EditorController>>;
  using ColdCompletion = OnceCallback<std::shared_ptr<EditorController>, EditorAcquisitionPath>;

  static constexpr double SHELL_READY_TIMEOUT_SECONDS = 3.0;
  static constexpr double PREWARM_AT_LAUNCH_SECONDS = 0.5;
  static constexpr double PREWARM_AFTER_SESSION_SECONDS = 0.25;

  // shellReadyTimeout: how long a new controller's page shell may take (seconds).
  EditorWindowProvider(MainQueue& queue, EditorControllerFactory factory,
                       double shellReadyTimeout = SHELL_READY_TIMEOUT_SECONDS);
  ~EditorWindowProvider();
  EditorWindowProvider(const EditorWindowProvider&) = delete;
  EditorWindowProvider& operator=(const EditorWindowProvider&) = delete;

  // A new controller once its page shell is ready; nothing when it cannot be made, its shell
  // fails, or the shell takes longer than SHELL_READY_TIMEOUT_SECONDS (it is then closed).
  void makeEditorController(bool storeAsWarming, ControllerCompletion completion);
  // The same for a capture that found no warm controller; success resets the failure count.
  void createCold(ColdCompletion completion);
  // The warm controller, which the caller owns from then on; resets the failure count.
  std::shared_ptr<EditorController> takeWarmController();

  void schedulePrewarm(double delaySeconds);
  void startPrewarming();
  void resetFailures() { prewarmRetryPolicy_.consecutiveFailures = 0; }

  void beginCaptureSession(const Uuid& id);
  void endOverlay(const Uuid& id);
  void endCaptureSession(const Uuid& id);
  bool hasActiveOverlay() const { return captureState_.activeOverlayID.has_value(); }
  // Runs action when the active overlay ends, after those queued before it.
  void enqueueForOverlay(std::function<void()> action);

  const EditorCaptureSessionState& captureState() const { return captureState_; }
  const EditorPrewarmRetryPolicy& prewarmRetryPolicy() const { return prewarmRetryPolicy_; }
  bool hasWarmController() const { return warmController_ != nullptr; }
  bool isWarming() const { return warmingController_ != nullptr; }
  bool isPrewarmScheduled() const { return scheduledPrewarm_.pending(); }
  std::size_t actionsWaitingForOverlayCount() const { return actionsWaitingForOverlay_.size(); }

 private:
  void prewarmFinished(const Uuid& token, std::shared_ptr<EditorController> controller);
  static void discard(const std::shared_ptr<EditorController>& controller);

  MainQueue& queue_;
  EditorControllerFactory factory_;
  const double shellReadyTimeout_;

  std::shared_ptr<EditorController> warmController_;
  std::shared_ptr<EditorController> warmingController_;
  TimerHandle scheduledPrewarm_;
  // Once an editor is warm again the program waits for the user: what the last capture freed
  // goes back to the system.
  FreedMemory freedMemory_{queue_};
  std::optional<Uuid> prewarmToken_;
  EditorCaptureSessionState captureState_;
  EditorPrewarmRetryPolicy prewarmRetryPolicy_;
  std::vector<std::function<void()>> actionsWaitingForOverlay_;
  // Each controller's time limit for its shell, until it reports.
  std::map<std::uint64_t, TimerHandle> shellTimeouts_;
  std::uint64_t nextRequest_ = 0;
  WeakGuard guard_;  // last: invalidated first
};

}  // namespace pictova
