/*
 * Holds the pending exports and answers each one once the rendered output has caught up with the
 * document, or with an error. Registering stores a waiter with its timeout; draining then goes
 * through the waiters and fails them, leaves them waiting or starts a snapshot. A snapshot is
 * checked against the session again on arrival and, while a capture generation is active, against
 * the version the page itself reports. The waiter map and the set of snapshots in progress are
 * keyed by the same ids and must be kept in step. A waiter left waiting moves on only with another
 * drain, a general failure or its timeout.
 */
#include "editor/ExportWaiters.h"

#include "editor/EditorPageScripts.h"
#include "editor/EditorSession.h"
#include "editor/PageValues.h"
#include "foundation/Log.h"

namespace pictova {

ExportWaiters::ExportWaiters(EditorSession& session) : session_(session) {}

ExportWaiters::~ExportWaiters() { abandonAll(); }

void ExportWaiters::waitForExport(bool requireAutomaticRedaction, double timeout, Completion completion) {
  if (!session_.isMainThread()) {
    // Nothing of the session is touched here: the call goes to the main queue, which checks
    // there whether the editor still exists.
    guard_.onMainQueue(
        session_.mainQueue(),
        [this](bool require, double seconds, Completion answer) { waitForExport(require, seconds, std::move(answer)); },
        [](bool, double, const Completion& answer) {
          answer(EditorExportResult::failure(EditorExportError::cancelled));
        })(requireAutomaticRedaction, timeout, std::move(completion));
    return;
  }
  if (session_.disappeared()) {
    completion(EditorExportResult::failure(EditorExportError::cancelled));
    return;
  }
  // Registered before draining, because the drain looks only at the map; output that is ready
  // already then gets its snapshot requested at once.
  registerWaiter(requireAutomaticRedaction, timeout, std::move(completion));
  drainExportWaiters();
}

void ExportWaiters::registerWaiter(bool requireAutomaticRedaction, double timeout, Completion completion) {
  ExportWaiter waiter;
  waiter.id = Uuid::generate();
  waiter.requireAutomaticRedaction = requireAutomaticRedaction;
  waiter.completion = OnceCallback<EditorExportResult>(std::move(completion));
  // Copied before the waiter is moved into the map. The timer finds its waiter by id, so firing
  // after the answer does no more than miss it.
  const Uuid id = waiter.id;
  waiter.timeout = session_.mainQueue().postAfter(timeout, guard_.wrap([this, id] { expire(id); }));
  exportWaiters_.emplace(id, std::move(waiter));
}

void ExportWaiters::expire(const Uuid& id) {
  auto found = exportWaiters_.find(id);
  if (found == exportWaiters_.end()) return;
  // The distinction matters to ExportPolicy: a redaction timeout makes it export without
  // redaction, while a render timeout does not.
  const bool redactionPending = found->second.requireAutomaticRedaction && session_.autoRedactEnabled() &&
                                session_.automaticRedactionState() == AutomaticRedactionState::processing;
  answer(id, EditorExportResult::failure(redactionPending ? EditorExportError::automaticRedactionTimedOut
                                                          : EditorExportError::renderTimedOut));
}

void ExportWaiters::answer(const Uuid& id, EditorExportResult result) {
  // Taken out of the map before the completion runs. A second answer for the same id finds
  // nothing, and a completion that starts a new wait meets a map without the old entry.
  auto node = exportWaiters_.extract(id);
  exportSnapshotsInProgress_.erase(id);
  if (node.empty()) return;
  node.mapped().timeout.cancel();
  node.mapped().completion(std::move(result));
}

void ExportWaiters::failAllExportWaiters(EditorExportError error) {
  // Moved out first, so that a waiter registered by one of the completions lands in the emptied
  // map and is not failed along with the old ones.
  auto waiters = std::move(exportWaiters_);
  exportWaiters_.clear();
  exportSnapshotsInProgress_.clear();
  for (auto& [id, waiter] : waiters) waiter.timeout.cancel();
  for (auto& [id, waiter] : waiters) waiter.completion(EditorExportResult::failure(error));
}

void ExportWaiters::abandonAll() {
  auto waiters = std::move(exportWaiters_);
  exportWaiters_.clear();
  exportSnapshotsInProgress_.clear();
  for (auto& [id, waiter] : waiters) {
    waiter.timeout.cancel();
    // Posted instead of called, because this runs in the destructor and a completion should not
    // reach back into a half-destroyed object. The task holds its own copy of the completion and
    // does not use this.
    session_.mainQueue().post([completion = waiter.completion] {
      completion(EditorExportResult::failure(EditorExportError::cancelled));
    });
  }
}

void ExportWaiters::drainExportWaiters() {
  // Works on a copy of the ids, since answering removes entries and a completion may add some,
  // which would upset an iteration over the map itself. Each id is therefore looked up again in
  // the loop.
  std::vector<Uuid> ids;
  ids.reserve(exportWaiters_.size());
  for (const auto& [id, waiter] : exportWaiters_) ids.push_back(id);

  for (const auto& id : ids) {
    auto found = exportWaiters_.find(id);
    if (found == exportWaiters_.end() || exportSnapshotsInProgress_.contains(id)) continue;
    const std::uint64_t requested = session_.latestRequestedOutputRevision();
    // Only a failure of the newest request counts: with revision 6 failed and 7 requested, the
    // waiter goes on waiting for 7.
    if (session_.failedOutputRevision() == requested) {
      answer(id, EditorExportResult::failure(EditorExportError::snapshotFailed));
      continue;
    }
    if (found->second.requireAutomaticRedaction && session_.autoRedactEnabled()) {
      const auto state = session_.automaticRedactionState();
      if (state == AutomaticRedactionState::failed) {
        answer(id, EditorExportResult::failure(EditorExportError::automaticRedactionFailed));
        continue;
      }
      // Redaction still under way keeps the waiter in the map for a later drain or its timeout.
      if (state != AutomaticRedactionState::ready) continue;
    }
    bool behind = false;
    if (session_.activeCaptureGenerationID()) {
      const auto serial = session_.serialForRevision(requested);
      // The page holds changes that no requested revision covers yet.
      if (!serial || *serial != session_.latestDocumentSerial()) continue;
      // If requested revision 7 stands for document serial 12, a document at 13 was skipped above.
      // With the document at 12 but the ready serial at 11, the output is behind and no snapshot
      // is taken.
      behind = *serial != session_.latestReadyDocumentSerial();
    }
    if (session_.latestReadyOutputRevision() == requested && !behind) requestSnapshot(id);
  }
}

void ExportWaiters::requestSnapshot(const Uuid& id) {
  // Marked before asking, so that a drain during the snapshot does not request a second one for
  // this waiter.
  exportSnapshotsInProgress_.insert(id);
  // Generation, revision and serial are noted at the time of the request; the image is accepted
  // later only if they still hold.
  const auto generation = session_.activeCaptureGenerationID();
  const std::uint64_t revision = session_.latestReadyOutputRevision();
  const std::uint64_t serial = session_.serialForRevision(revision).value_or(session_.latestReadyDocumentSerial());
  session_.page().getScreenshot(
      false, guard_.wrap([this, id, generation, revision, serial](EditorImage image,
                                                                  std::optional<ScreenshotFailure> failure) {
        snapshotArrived(id, generation, revision, serial, std::move(image), failure);
      }),
      snapshotJoinKey(generation, revision, serial));
}

bool ExportWaiters::isCurrent(const std::optional<Uuid>& generationID, std::uint64_t revision,
                              std::uint64_t serial) const {
  // Requested and ready revision must both equal the snapshot's, and so must the document's and
  // the ready serial. An edit or a new request since then makes the image outdated.
  return session_.activeCaptureGenerationID() == generationID &&
         revision == session_.latestRequestedOutputRevision() && revision == session_.latestReadyOutputRevision() &&
         serial == session_.latestDocumentSerial() && serial == session_.latestReadyDocumentSerial();
}

void ExportWaiters::snapshotArrived(const Uuid& id, const std::optional<Uuid>& generationID, std::uint64_t revision,
                                    std::uint64_t serial, EditorImage image,
                                    const std::optional<ScreenshotFailure>& failure) {
  if (!exportWaiters_.contains(id)) {
    exportSnapshotsInProgress_.erase(id);
    return;
  }
  if (!isCurrent(generationID, revision, serial)) {
    // The mark has to go before the drain, which would otherwise skip this waiter instead of
    // taking a new snapshot.
    exportSnapshotsInProgress_.erase(id);
    drainExportWaiters();
    return;
  }
  if (!image) {
    if (failure) PLOG_ERROR("unable to export editor snapshot: {}", describe(*failure));
    answer(id, EditorExportResult::failure(EditorExportError::snapshotFailed));
    return;
  }
  // Without a capture generation there is no version to compare with the page's.
  if (!generationID) {
    answer(id, EditorExportResult::success(std::move(image)));
    return;
  }
  session_.page().discardCachedScreenshot();
  // Asked after the image was taken, because the page may have changed before the session's own
  // numbers show it.
  session_.page().evaluateJavaScript(
      EditorPageScripts::currentDocumentVersion(),
      guard_.wrap([this, id, generation = *generationID, revision, serial, image](ScriptResult reply) {
        versionArrived(id, generation, revision, serial, image, reply);
      }));
}

void ExportWaiters::versionArrived(const Uuid& id, const Uuid& generationID, std::uint64_t revision,
                                   std::uint64_t serial, EditorImage image, const ScriptResult& reply) {
  exportSnapshotsInProgress_.erase(id);
  if (!exportWaiters_.contains(id)) return;
  // A failed script counts as a mismatch: the image is dropped and the waiter drained again, not
  // answered with an error.
  const bool matches = !reply.failed() && PageValues::text(reply.value, "generationID") == generationID.string() &&
                       PageValues::unsignedNumber(reply.value, "outputRevision") == revision &&
                       PageValues::unsignedNumber(reply.value, "documentSerial") == serial;
  // The session is compared once more, since it may have moved on while the script ran.
  if (matches && isCurrent(generationID, revision, serial)) {
    answer(id, EditorExportResult::success(std::move(image)));
    return;
  }
  drainExportWaiters();
}

}  // namespace pictova
