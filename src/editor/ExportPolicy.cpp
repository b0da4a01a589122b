/*
 * Drives one export through waiting, fallback and retry until its completion is answered. Each try
 * is a small attempt record that is passed by value, registered with the session's export waiters
 * and brought back with their result. The result handler either answers the completion or changes
 * the record and registers it again, so the flags in the record are what keeps the fallback and
 * the retry from repeating.
 */
#include "editor/ExportPolicy.h"

#include <algorithm>

#include "editor/EditorSession.h"
#include "editor/ExportWaiters.h"

namespace pictova {

void ExportPolicy::exportWithFallback(bool retryRender, double timeout, Completion completion) {
  if (!session_.isMainThread()) {
    // The clock, the bezel and the completion all belong to the main thread: the whole call
    // moves there, and finds the editor gone when it was destroyed meanwhile.
    guard_.onMainQueue(
        session_.mainQueue(),
        [this](bool retry, double seconds, Completion answer) { exportWithFallback(retry, seconds, std::move(answer)); },
        [](bool, double, const Completion& answer) {
          answer(EditorExportResult::failure(EditorExportError::cancelled));
        })(retryRender, timeout, std::move(completion));
    return;
  }
  // An absolute time, so that later tries share the time of the first: with a timeout of 10
  // seconds and a failure after 4, the next try waits at most 6. A timeout of zero or less fails
  // at once.
  const double deadline = session_.mainQueue().uptime() + timeout;
  if (deadline - session_.mainQueue().uptime() <= 0) {
    failStillRendering(EditorExportError::renderTimedOut, completion);
    return;
  }
  start(ExportAttempt{true, deadline, retryRender, false}, std::move(completion));
}

void ExportPolicy::start(ExportAttempt attempt, Completion completion) {
  if (session_.disappeared()) {
    handleResult(attempt, EditorExportResult::failure(EditorExportError::cancelled), std::move(completion));
    return;
  }
  registerAttempt(attempt, std::move(completion));
}

void ExportPolicy::registerAttempt(ExportAttempt attempt, Completion completion) {
  const double remaining = attempt.deadline - session_.mainQueue().uptime();
  // The token is captured beside this and tested before any member is used, because the completion
  // must be answered even when the policy no longer exists.
  auto token = guard_.token();
  session_.exportWaiters().waitForExport(
      attempt.requireAutomaticRedaction, remaining,
      [this, token, attempt, completion](EditorExportResult result) mutable {
        if (!WeakGuard::isAlive(token)) {
          // The editor is gone: whatever the waiter says, this export is over.
          completion(result.image ? std::move(result) : EditorExportResult::failure(EditorExportError::cancelled));
          return;
        }
        handleResult(attempt, std::move(result), std::move(completion));
      });
}

void ExportPolicy::failStillRendering(EditorExportError error, const Completion& completion) {
  session_.notifier().showBezel(kStillRenderingText, "processing");
  completion(EditorExportResult::failure(error));
}

void ExportPolicy::handleResult(ExportAttempt attempt, EditorExportResult result, Completion completion) {
  if (result.image) {
    completion(std::move(result));
    return;
  }
  // A result with neither image nor error counts as a failed snapshot.
  const EditorExportError error = result.error.value_or(EditorExportError::snapshotFailed);
  // Ends without a bezel, as there is no editor left to try again in. A cancellation while the
  // editor still exists goes on through the rules below.
  if (error == EditorExportError::cancelled && session_.disappeared()) {
    completion(EditorExportResult::failure(EditorExportError::cancelled));
    return;
  }
  auto& queue = session_.mainQueue();
  // A redaction timeout counts only while the attempt still insists on redaction.
  const bool redactionUnavailable =
      error == EditorExportError::automaticRedactionFailed ||
      (error == EditorExportError::automaticRedactionTimedOut && attempt.requireAutomaticRedaction);
  if (redactionUnavailable) {
    session_.notifier().showBezel(kRedactionUnavailableText, "no-image");
    // Guarantees the fallback at least two seconds: with 0.5 seconds left the deadline moves 1.5
    // seconds later, with 5 seconds left it stays.
    attempt.deadline = std::max(attempt.deadline, queue.uptime() + kRedactionFallbackSeconds);
    if (attempt.deadline - queue.uptime() > 0) {
      // Without this the waiter would stop at the same redaction state again.
      attempt.requireAutomaticRedaction = false;
      registerAttempt(attempt, std::move(completion));
    } else {
      failStillRendering(EditorExportError::renderTimedOut, completion);
    }
    return;
  }
  if (!attempt.retryRender) {
    failStillRendering(error, completion);
    return;
  }
  // The second render failure of an export ends it here, so it cannot loop until the deadline.
  if (attempt.retriedRender) {
    session_.notifier().showBezel(kPixelsResistingText, "processing");
    completion(EditorExportResult::failure(error));
    return;
  }
  if (!session_.retryFailedRevisionIfPossible()) {
    if (attempt.deadline - queue.uptime() > 0) {
      // Must be set before registering, since the waiter's callback keeps its own copy of the
      // attempt.
      attempt.retriedRender = true;
      registerAttempt(attempt, std::move(completion));
    } else {
      failStillRendering(EditorExportError::renderTimedOut, completion);
    }
    return;
  }
  failStillRendering(error, completion);
}

}  // namespace pictova
