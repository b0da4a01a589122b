#pragma once

#include <functional>
#include <map>
#include <set>

#include "editor/EditorPageView.h"
#include "editor/EditorSessionTypes.h"
#include "foundation/MainQueue.h"
#include "foundation/OnceCallback.h"
#include "foundation/Uuid.h"
#include "foundation/WeakGuard.h"

namespace pictova {

class EditorSession;

// Exports that wait until the page shows the latest requested state, completely rendered (and
// with automatic redaction applied when required), then get a snapshot of it, checked against
// the page's own version. Every waiter is answered exactly once: with an image, by the drain with
// an error, by its timeout, or by failAllExportWaiters. Main thread.
class ExportWaiters {
 public:
  using Completion = std::function<void(EditorExportResult)>;

  explicit ExportWaiters(EditorSession& session);
  ~ExportWaiters();
  ExportWaiters(const ExportWaiters&) = delete;
  ExportWaiters& operator=(const ExportWaiters&) = delete;

  // Any thread; the completion runs once, on the main thread.
  void waitForExport(bool requireAutomaticRedaction, double timeout, Completion completion);
  void drainExportWaiters();
  void failAllExportWaiters(EditorExportError error);
  // The session is going away: every waiter hears `cancelled` from the main queue.
  void abandonAll();

  std::size_t count() const { return exportWaiters_.size(); }
  std::size_t snapshotsInProgress() const { return exportSnapshotsInProgress_.size(); }

 private:
  struct ExportWaiter {
    Uuid id;
    bool requireAutomaticRedaction = false;
    TimerHandle timeout;
    OnceCallback<EditorExportResult> completion;
  };

  void registerWaiter(bool requireAutomaticRedaction, double timeout, Completion completion);
  void expire(const Uuid& id);
  // Removes the waiter, cancels its timeout and answers it.
  void answer(const Uuid& id, EditorExportResult result);
  void requestSnapshot(const Uuid& id);
  void snapshotArrived(const Uuid& id, const std::optional<Uuid>& generationID, std::uint64_t revision,
                       std::uint64_t serial, EditorImage image, const std::optional<ScreenshotFailure>& failure);
  void versionArrived(const Uuid& id, const Uuid& generationID, std::uint64_t revision, std::uint64_t serial,
                      EditorImage image, const ScriptResult& reply);
  bool isCurrent(const std::optional<Uuid>& generationID, std::uint64_t revision, std::uint64_t serial) const;

  EditorSession& session_;
  std::map<Uuid, ExportWaiter> exportWaiters_;
  std::set<Uuid> exportSnapshotsInProgress_;
  WeakGuard guard_;
};

}  // namespace pictova
