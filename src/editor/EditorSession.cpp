/*
 * Drives one editor's page through loading a capture, numbering its renders, restoring and
 * flushing its document, and closing. Each script sent to change or settle the page's output
 * carries a new output revision; the page answers through events, and renderReady is where a
 * revision is accepted and where a waiting restoration or flush is completed. Replies and timers
 * can arrive late, so they compare the generation or request they were started for with the
 * current one before acting. The loader, output, redaction, router and export parts keep their own
 * state, and this class fixes the order in which they are told. Main thread only, since nothing is
 * locked.
 */
#include "editor/EditorSession.h"

#include "editor/EditorPageScripts.h"
#include "editor/ExportWaiters.h"
#include "foundation/Log.h"
#include "foundation/OnceCallback.h"

namespace pictova {

// Must run on the main thread, as the constructing thread's id is kept as the main one. The
// output, router and export parts receive a reference to this session while it is still being
// built.
EditorSession::EditorSession(Dependencies dependencies)
    : mainQueue_(dependencies.mainQueue),
      page_(dependencies.page),
      captureImageSources_(dependencies.captureImageSources),
      notifier_(dependencies.notifier),
      host_(dependencies.host),
      mainThread_(std::this_thread::get_id()),
      shell_(dependencies.mainQueue, dependencies.page, std::move(dependencies.pageResourceDirectory)),
      output_(*this, dependencies.page, dependencies.host, inputArtifacts_),
      router_(*this, dependencies.host),
      exportWaiters_(std::make_unique<ExportWaiters>(*this)) {}

EditorSession::~EditorSession() {
  // Timers and script replies capture this and are wrapped by guard_, so it is invalidated before
  // anything else is taken down.
  guard_.invalidate();
  // Waiting exports hear about it from the main queue, after this editor is gone.
  exportWaiters_->abandonAll();
}

// Page shell -------------------------------------------------------------------------------------

void EditorSession::loadEditorShell(double timeout, bool skipTimeout, ShellReadyCallback completion) {
  shell_.loadEditorShell(timeout, skipTimeout, std::move(completion));
}

void EditorSession::editorReady(const std::optional<Uuid>& shellGenerationID) {
  // A first report is merely traced, whereas a repeated start means the page lost its contents and
  // the session has to be reset around it.
  switch (shell_.editorReady(shellGenerationID)) {
    case EditorShellLoader::ReadyEvent::loaded:
      markTrace("editorShellReady");
      break;
    case EditorShellLoader::ReadyEvent::reinitialized:
      pageReinitialized();
      break;
    case EditorShellLoader::ReadyEvent::ignored:
      break;
  }
}

void EditorSession::pageReinitialized() {
  PLOG_WARNING("the editor page started again by itself; what it showed is gone");
  // Whatever the old page was asked for will never be answered.
  page_.markPageNotLoaded();
  page_.cancelPendingScreenshots();
  // The delayed update was armed for content that no longer exists, and the barriers wait for
  // renders the new page knows nothing about.
  debounceTimer_.cancel();
  clearRenderBarriers();
  router_.reset();
  if (activeCaptureGenerationID_) {
    const std::uint64_t requested = output_.latestRequestedOutputRevision();
    // Only the newest request needs failing: with 7 requested and 5 ready, 7 is marked failed. The
    // output part is called directly because the waiters are failed as a whole further down.
    if (requested != output_.latestReadyOutputRevision()) {
      output_.markOutputRevisionFailed(requested, std::string("the editor page was reloaded"));
    }
    // A pending load stays pending for the capture the host puts into the new page.
    if (captureReadyCompletion_) scheduleCaptureReadyTimeout(*activeCaptureGenerationID_, kReinitializedLoadSeconds);
  }
  exportWaiters_->failAllExportWaiters(EditorExportError::snapshotFailed);
  // Told last, so that whatever the host loads into the new page starts from a session that is
  // already reset.
  host_.pageReinitialized();
}

// Capture generations ----------------------------------------------------------------------------

void EditorSession::beginCaptureLoad(const Uuid& generationID, double timeoutSeconds,
                                     CaptureLoadCompletion completion) {
  // The reset comes first because it makes generationID the active one, which the timeout checks
  // when it fires.
  resetCaptureSession(generationID, false);
  captureReadyCompletion_ = std::move(completion);
  scheduleCaptureReadyTimeout(generationID, timeoutSeconds);
}

// Makes generationID the active one and clears what belonged to the one before. Exports are failed
// while the old generation is still set. The load completion is not touched here, so a raw
// fallback can go on under the completion of the load it replaces.
void EditorSession::resetCaptureSession(const Uuid& generationID, bool rawFallback) {
  exportWaiters_->failAllExportWaiters(EditorExportError::cancelled);
  page_.cancelPendingScreenshots();
  debounceTimer_.cancel();
  router_.reset();
  activeCaptureGenerationID_ = generationID;
  captureShown_ = false;
  activeTextProcessingRequestID_.reset();
  output_.reset();
  clearRenderBarriers();
  rawFallbackInProgress_ = rawFallback;
  redaction_.captureGenerationReset();
}

void EditorSession::scheduleCaptureReadyTimeout(const Uuid& generationID, double seconds) {
  captureReadyTimeout_ = mainQueue_.postAfter(seconds, guard_.wrap([this, generationID] {
    // A timer that outlived its load finds another generation or no completion, and does nothing.
    if (activeCaptureGenerationID_ != generationID || !captureReadyCompletion_) return;
    PLOG_ERROR("editor capture load timed out");
    failCaptureLoad(generationID, EditorCaptureLoadError::timedOut);
  }));
}

void EditorSession::failCaptureLoad(const Uuid& generationID, EditorCaptureLoadError error) {
  if (activeCaptureGenerationID_ != generationID) return;
  captureReadyTimeout_.cancel();
  // Moved out and cleared before the call, because the callback may start another load, whose
  // completion must not be overwritten or run by this one.
  auto completion = std::move(captureReadyCompletion_);
  captureReadyCompletion_ = nullptr;
  rawFallbackInProgress_ = false;
  if (completion) completion(error);
}

void EditorSession::completeCaptureLoad() {
  captureReadyTimeout_.cancel();
  auto completion = std::move(captureReadyCompletion_);
  captureReadyCompletion_ = nullptr;
  rawFallbackInProgress_ = false;
  // The caller learns of the success first; waiting exports and the output refresh follow, once
  // the load no longer counts as pending.
  if (completion) completion(std::nullopt);
  drainExportWaiters();
  refreshAuthoritativeOutputIfPossible();
}

// Ends the shell route for this generation, or returns false and changes nothing if another one is
// active. beginLegacyLoad passes the active ID itself by reference, so generationID must not be
// read after the reset below.
bool EditorSession::endPageShellRoute(const Uuid& generationID) {
  if (activeCaptureGenerationID_ != generationID) return false;
  activeCaptureGenerationID_.reset();
  captureShown_ = false;
  debounceTimer_.cancel();
  clearRenderBarriers();
  return true;
}

// Legacy document route --------------------------------------------------------------------------

Uuid EditorSession::beginLegacyLoad(double timeoutSeconds, CaptureLoadCompletion completion) {
  // The legacy document takes the shell's place in the same view, so the shell can no longer be
  // counted on and its generation is ended.
  shell_.markShellUnavailable();
  if (activeCaptureGenerationID_) endPageShellRoute(*activeCaptureGenerationID_);
  activeCaptureTrace_.reset();
  output_.reset();
  const Uuid readyID = Uuid::generate();
  legacyReadyGenerationID_ = readyID;
  // Two IDs are set: the returned one marks the load being waited for, the other a document
  // generation that windowLoaded also accepts.
  legacyDocumentGenerationID_ = Uuid::generate();
  legacyReadyCompletion_ = std::move(completion);
  legacyReadyTimeout_ = mainQueue_.postAfter(timeoutSeconds, guard_.wrap([this, readyID] {
    // The ID is cleared when the load is reported, so a late timer stops here.
    if (legacyReadyGenerationID_ != readyID) return;
    PLOG_ERROR("editor legacy document did not report its load in time");
    legacyReadyGenerationID_.reset();
    auto completion = std::move(legacyReadyCompletion_);
    legacyReadyCompletion_ = nullptr;
    if (completion) completion(EditorCaptureLoadError::timedOut);
  }));
  return readyID;
}

Uuid EditorSession::legacyDocumentGenerationForReload() {
  // Picks the ID whose report still matters most: a running recognition document, then a load
  // still being waited for, then a fresh one. Reusing it lets the reloaded page's report finish
  // that wait.
  Uuid id = redaction_.legacyOCRDocumentGenerationID() ? *redaction_.legacyOCRDocumentGenerationID()
            : legacyReadyGenerationID_                  ? *legacyReadyGenerationID_
                                                        : Uuid::generate();
  legacyDocumentGenerationID_ = id;
  return id;
}

void EditorSession::windowLoaded(const Uuid& documentGenerationID) {
  // An unset ID compares unequal to any real one, so a report is dropped unless it names a
  // document this session currently knows.
  if (documentGenerationID != legacyDocumentGenerationID_ && documentGenerationID != legacyReadyGenerationID_ &&
      documentGenerationID != redaction_.legacyOCRDocumentGenerationID()) {
    return;
  }
  // Snapshot requests are released before the completion runs, so a callback that asks for an
  // image finds a loaded page.
  page_.windowLoaded();
  if (legacyReadyGenerationID_) {
    legacyReadyTimeout_.cancel();
    legacyReadyGenerationID_.reset();
    auto completion = std::move(legacyReadyCompletion_);
    legacyReadyCompletion_ = nullptr;
    if (completion) completion(std::nullopt);
  }
  // Exports and the output refresh go on only if the redaction part takes this document as the one
  // it was waiting for.
  if (redaction_.legacyDocumentShown(documentGenerationID)) {
    output_.legacyDocumentShown();
    drainExportWaiters();
    refreshAuthoritativeOutputIfPossible();
  }
}

// Output revisions -------------------------------------------------------------------------------

std::uint64_t EditorSession::beginOutputRevision() { return output_.beginOutputRevision(); }

void EditorSession::markOutputRevisionFailed(std::uint64_t revision, const std::optional<std::string>& error) {
  // A refusal from the output part ends the matter, so a revision it does not accept as failed
  // wakes no export.
  if (!output_.markOutputRevisionFailed(revision, error)) return;
  drainExportWaiters();
  output_.pruneRevisionBookkeeping();
}

void EditorSession::acceptRenderedRevision(std::uint64_t revision) {
  // The redaction part hears of the render before the exports are drained, because it may be what
  // they wait for. Pruning comes last, after the steps that may still look up this revision's
  // records.
  if (!output_.acceptRenderedRevision(revision)) return;
  redaction_.revisionRendered(revision);
  drainExportWaiters();
  refreshAuthoritativeOutputIfPossible();
  output_.pruneRevisionBookkeeping();
}

// Sends a page call built for a fresh revision and returns that revision at once. Success in done
// means that the script ran, not that the revision was rendered; the render is reported through
// renderReady.
std::uint64_t EditorSession::dispatchRevision(const std::function<std::string(std::uint64_t)>& buildCall,
                                              std::function<void(bool)> done) {
  const std::uint64_t revision = beginOutputRevision();
  // Unset on the legacy route. Two unset IDs compare equal, so failures are recorded there too.
  const auto generation = activeCaptureGenerationID_;
  const std::string script = buildCall(revision);
  // An empty text means the call could not be built. The revision has already been handed out, so
  // it is failed rather than left open, and done runs before this method returns.
  if (script.empty()) {
    markOutputRevisionFailed(revision, std::nullopt);
    if (done) done(false);
    return revision;
  }
  // The cached snapshot is dropped before the script is sent, since it would show the page as it
  // was.
  page_.discardCachedScreenshot();
  page_.evaluateJavaScript(script, guard_.wrap([this, revision, generation, done](ScriptResult result) {
    // A failure reported for an earlier generation says nothing about this one's revisions.
    if (result.failed() && activeCaptureGenerationID_ == generation) markOutputRevisionFailed(revision, result.error);
    if (done) done(!result.failed());
  }));
  return revision;
}

void EditorSession::scheduleDebouncedOutputUpdate() {
  const double delay = activeCaptureGenerationID_ ? kDebounceShellSeconds : kDebounceLegacySeconds;
  debounceTimer_ = mainQueue_.postAfter(delay, guard_.wrap([this] { commitDebouncedOutputUpdate(); }));
}

void EditorSession::commitDebouncedOutputUpdate() {
  // Cancelled here too, so that a direct call does not leave a timer behind to commit the same
  // change twice.
  debounceTimer_.cancel();
  // Without an active generation there is no waitForRender call to make, so the output is
  // refreshed straight away.
  if (!activeCaptureGenerationID_) {
    updateOutput();
    return;
  }
  const Uuid generation = *activeCaptureGenerationID_;
  const std::uint64_t revision = beginOutputRevision();
  page_.discardCachedScreenshot();
  // The reply matters only if it is a failure; a finished render comes back as a renderReady event
  // with this revision.
  page_.evaluateJavaScript(EditorPageScripts::waitForRender(generation, revision),
                           guard_.wrap([this, generation, revision](ScriptResult result) {
                             if (result.failed() && activeCaptureGenerationID_ == generation) {
                               markOutputRevisionFailed(revision, result.error);
                             }
                           }));
}

void EditorSession::updateOutput() {
  if (!disappeared_) refreshAuthoritativeOutputIfPossible();
}

bool EditorSession::retryFailedRevisionIfPossible() {
  // Checked again after the resend: with 4 both requested and failed, a resend that begins
  // revision 5 makes this false, and the caller can go on waiting. True means the newest revision
  // is still a failed one.
  const auto retryable = [this] { return output_.failedOutputRevision() == output_.latestRequestedOutputRevision(); };
  if (retryable() && activeCaptureGenerationID_ && shell_.shellReady() && host_.hasCurrentImage()) {
    host_.resendStyleForced();
  }
  return retryable();
}

// Gathers the revisions that the redaction part and the two barriers still refer to. The same
// number can appear more than once.
std::vector<std::uint64_t> EditorSession::revisionsInUse() const {
  std::vector<std::uint64_t> revisions;
  if (auto revision = redaction_.revision()) revisions.push_back(*revision);
  if (pendingRestorationBarrier_) revisions.push_back(pendingRestorationBarrier_->renderRevision);
  if (pendingDocumentFlushBarrier_) revisions.push_back(pendingDocumentFlushBarrier_->renderRevision);
  return revisions;
}

void EditorSession::drainExportWaiters() { exportWaiters_->drainExportWaiters(); }

// Restoration, flush, history --------------------------------------------------------------------

void EditorSession::clearRenderBarriers() {
  // The completions are dropped, not called. A flush caller still gets its answer, because the
  // deadline timer kept in documentFlushDeadlines_ reports false for it.
  pendingRestorationBarrier_.reset();
  pendingRestorationCompletion_ = nullptr;
  pendingDocumentFlushBarrier_.reset();
  pendingDocumentFlushCompletion_ = nullptr;
}

bool EditorSession::beginRestoration(const Uuid& generationID, const EditorDocumentState& state,
                                     std::function<void()> restored) {
  // Runs only between captureReady and the end of the load: the capture must be shown, its
  // completion still be waiting, and no other restoration be under way.
  if (activeCaptureGenerationID_ != generationID || !captureShown_ || !captureReadyCompletion_ ||
      pendingRestorationBarrier_) {
    return false;
  }
  const auto stateJSON = state.encoded();
  // Encoded before anything is changed, so on false the output numbering and the barrier are as
  // they were.
  if (!stateJSON) return false;
  output_.rebaseOnRestoredDocument(state);
  const std::uint64_t revision = beginOutputRevision();
  pendingRestorationBarrier_ = EditorRenderBarrier{generationID, revision, state.documentSerial};
  // Runs from renderReady once the restored document has been drawn. The caller's part comes
  // before completeCaptureLoad, so the load is reported with the restoration already settled.
  pendingRestorationCompletion_ = [this, restored = std::move(restored)] {
    if (restored) restored();
    completeCaptureLoad();
  };
  const auto stillWaiting = [this, generationID, revision] {
    // Checks the revision as well as the generation, since a finished restoration removes the
    // barrier while the generation stays active.
    return activeCaptureGenerationID_ == generationID && pendingRestorationBarrier_ &&
           pendingRestorationBarrier_->generationID == generationID &&
           pendingRestorationBarrier_->renderRevision == revision;
  };
  // Uses the slot of the load timeout, which captureReady has already cancelled, so completing or
  // failing the load also stops this timer.
  captureReadyTimeout_ = mainQueue_.postAfter(kRestorationTimeoutSeconds, guard_.wrap([this, stillWaiting] {
    if (!stillWaiting()) return;
    PLOG_ERROR("editable annotation restoration timed out; presenting raw screenshot");
    host_.fallbackToRawAfterRestorationFailure();
  }));
  page_.discardCachedScreenshot();
  page_.evaluateJavaScript(EditorPageScripts::restoreDocumentState(generationID, revision, *stateJSON),
                           guard_.wrap([this, generationID](ScriptResult result) {
                             // Success is not handled here, because a script that ran is no proof
                             // of a finished drawing; the barrier waits for the render.
                             if (!result.failed() || activeCaptureGenerationID_ != generationID) return;
                             PLOG_ERROR("editable annotation restoration failed: {}", *result.error);
                             host_.fallbackToRawAfterRestorationFailure();
                           }));
  return true;
}

void EditorSession::restorationFailed(const Uuid& generationID, std::uint64_t revision) {
  // A report about an earlier restoration must not push the current one into the raw fallback.
  if (!pendingRestorationBarrier_ || pendingRestorationBarrier_->generationID != generationID ||
      pendingRestorationBarrier_->renderRevision != revision) {
    return;
  }
  PLOG_ERROR("editable annotation restoration reported a failure");
  host_.fallbackToRawAfterRestorationFailure();
}

void EditorSession::flushDocumentState(bool requireRenderedPair, FlushCompletion completion) {
  // The script reply and the deadline both hold a copy, and whichever comes first gives the caller
  // its one answer.
  OnceCallback<bool> once(std::move(completion));
  if (!activeCaptureGenerationID_ || !shell_.shellReady()) {
    once(false);
    return;
  }
  const Uuid generation = *activeCaptureGenerationID_;
  // Flushes may overlap, so the deadline of each is kept under its own number and one finishing
  // does not stop another's timer.
  const std::uint64_t flushID = ++nextDocumentFlushID_;
  auto finish = [this, flushID, once](bool flushed) {
    documentFlushDeadlines_.erase(flushID);
    if (!once.called()) once(flushed);
  };
  documentFlushDeadlines_[flushID] =
      mainQueue_.postAfter(kFlushDeadlineSeconds, guard_.wrap([this, flushID, generation, once] {
        documentFlushDeadlines_.erase(flushID);
        if (once.called()) return;
        // History is settled before the caller hears false, so it can read the outcome from the
        // callback.
        documentFlushDeadlinePassed(generation);
        once(false);
      }));
  page_.discardCachedScreenshot();
  page_.evaluateJavaScript(EditorPageScripts::exportDocumentState(),
                           guard_.wrap([this, generation, requireRenderedPair, finish](ScriptResult reply) {
                             documentFlushRead(generation, requireRenderedPair, reply, finish);
                           }));
}

void EditorSession::documentFlushRead(const Uuid& generationID, bool requireRenderedPair, const ScriptResult& reply,
                                      const std::function<void(bool)>& finish) {
  // The document read belongs to a capture that has been replaced, so its history must not touch
  // the current one's.
  if (activeCaptureGenerationID_ != generationID) {
    finish(false);
    return;
  }
  std::optional<EditorDocumentState> state;
  if (!reply.failed()) state = parseDocumentState(reply.value, generationID, true, output_.latestDocumentSerial());
  // A script error, an unreadable state and a state the output part refuses are treated alike: the
  // history document is dropped and the flush fails.
  if (!state || !output_.takeFlushedDocumentState(*state, host_.currentRenderContext())) {
    output_.dropHistoryDocument(true);
    finish(false);
    return;
  }
  // The flush takes over the work of the delayed update, which would otherwise ask for another
  // render of the same document.
  debounceTimer_.cancel();
  const std::uint64_t serial = state->documentSerial;
  // No new render is needed if the caller wants just the document, or if the output already shows
  // this serial: with serial 6 read and 6 on show, the flush ends here.
  if (!requireRenderedPair || output_.showsDocument(serial)) {
    finish(true);
    return;
  }
  const std::uint64_t revision = beginOutputRevision();
  // Set before the script is sent, so the barrier is in place whenever the render is reported.
  pendingDocumentFlushBarrier_ = EditorRenderBarrier{generationID, revision, serial};
  pendingDocumentFlushCompletion_ = [this, revision, finish] {
    // The history takes the context recorded for this very revision, as the controls may have
    // moved on since.
    output_.settleHistoryContext(output_.renderContextForRevision(revision));
    finish(true);
  };
  page_.discardCachedScreenshot();
  page_.evaluateJavaScript(EditorPageScripts::waitForRender(generationID, revision),
                           guard_.wrap([this, revision, finish](ScriptResult result) {
                             if (!result.failed()) return;
                             PLOG_ERROR("unable to flush editor render revision: {}", *result.error);
                             // A newer flush may have put its own barrier here, so it is cleared
                             // only while it still carries this revision.
                             if (pendingDocumentFlushBarrier_ && pendingDocumentFlushBarrier_->renderRevision == revision) {
                               pendingDocumentFlushBarrier_.reset();
                               pendingDocumentFlushCompletion_ = nullptr;
                             }
                             finish(false);
                           }));
}

void EditorSession::documentFlushDeadlinePassed(const Uuid& generationID) {
  pendingDocumentFlushBarrier_.reset();
  pendingDocumentFlushCompletion_ = nullptr;
  const auto& authoritative = output_.authoritativeEditorOutput();
  // The last complete pair of image and document is good enough for the history if it comes from
  // this generation; otherwise there is no document to keep.
  if (authoritative && authoritative->generationID == generationID) {
    output_.settleHistoryOn(*authoritative);
  } else {
    output_.dropHistoryDocument(true);
  }
}

// Puts the history on the last complete output and returns it, without asking the page for
// anything. An output from another generation is not used, and the result is then empty.
std::optional<AuthoritativeEditorOutput> EditorSession::settleHistoryOnAuthoritativeOutput() {
  const auto& authoritative = output_.authoritativeEditorOutput();
  if (authoritative && authoritative->generationID == activeCaptureGenerationID_) {
    output_.settleHistoryOn(*authoritative);
    return authoritative;
  }
  output_.dropHistoryDocument(false);
  return std::nullopt;
}

EditorImage EditorSession::dragOutputImage() {
  EditorImage ready = readyOutputImage();
  // Recording the dragged pair lets dragEnded settle the history on what was dropped, even if the
  // output changes during the drag.
  if (ready && output_.recordDraggedOutputIfCurrent()) return output_.draggedAuthoritativeOutput()->image;
  // Without a pair, the plain ready image will do only while the page holds no annotation
  // changes of its own.
  if (!ready || output_.latestDocumentSerial() != 0) {
    notifier_.showBezel(kRenderingText, "processing");
    return nullptr;
  }
  return ready;
}

std::optional<AuthoritativeEditorOutput> EditorSession::dragEnded(bool copied) {
  // Taken even if nothing was copied, so a cancelled drag leaves no record for the next one.
  auto dragged = output_.takeDraggedOutput();
  if (!copied) return std::nullopt;
  if (dragged) {
    output_.settleHistoryOn(*dragged);
  } else {
    output_.dropHistoryDocument(true);
  }
  return dragged;
}

// Automatic redaction and text recognition -------------------------------------------------------

Uuid EditorSession::beginTextProcessingRequest() {
  const Uuid id = Uuid::generate();
  // A new request replaces the ID, which makes results of an earlier one fail
  // isCurrentTextProcessingRequest.
  activeTextProcessingRequestID_ = id;
  return id;
}

bool EditorSession::isCurrentTextProcessingRequest(const Uuid& requestID,
                                                   const std::optional<Uuid>& generationID) const {
  // Without a generation, as on the legacy route, the request ID alone decides.
  return activeTextProcessingRequestID_ == requestID && (!generationID || activeCaptureGenerationID_ == generationID);
}

void EditorSession::deliverRecognizedText(
    const Uuid& generationID, const std::function<std::optional<std::string>(std::uint64_t)>& buildCall) {
  if (activeCaptureGenerationID_ != generationID) return;
  const std::uint64_t revision = beginOutputRevision();
  // The redaction part learns the revision before the call is built and sent, so either kind of
  // failure below finds the delivery on record.
  redaction_.recognizedTextSent(revision);
  const auto script = buildCall(revision);
  if (!script) {
    markOutputRevisionFailed(revision, std::nullopt);
    redaction_.recognizedTextDeliveryFailed();
    // Marking the revision failed may already have drained the exports, but at that point the
    // redaction part had not heard of the failure, so they are drained again.
    drainExportWaiters();
    return;
  }
  page_.discardCachedScreenshot();
  page_.evaluateJavaScript(*script, guard_.wrap([this, generationID, revision](ScriptResult result) {
    if (!result.failed() || activeCaptureGenerationID_ != generationID) return;
    markOutputRevisionFailed(revision, result.error);
    redaction_.recognizedTextDeliveryFailed();
    drainExportWaiters();
    refreshAuthoritativeOutputIfPossible();
  }));
}

void EditorSession::textRecognitionFailed(const std::optional<Uuid>& generationID) {
  // A result for a replaced capture is ignored; without a generation the failure counts for
  // whatever is shown.
  if (generationID && activeCaptureGenerationID_ != generationID) return;
  redaction_.recognitionFailed();
  drainExportWaiters();
  refreshAuthoritativeOutputIfPossible();
}

// Finding nothing also ends the recognition, so exports held back for it can go on with the
// document as it stands.
void EditorSession::legacyRecognitionFoundNothing() {
  redaction_.legacyRecognitionFoundNothing();
  drainExportWaiters();
  refreshAuthoritativeOutputIfPossible();
}

Uuid EditorSession::beginLegacyOCRDocument() { return redaction_.beginLegacyOCRDocument(beginOutputRevision()); }

void EditorSession::redactionRulesChanged() {
  redaction_.rulesChanged();
  host_.setShareButtonEnabled(false);
}

// Tear-down --------------------------------------------------------------------------------------

void EditorSession::tearDownEditorSession() {
  // The view can disappear more than once; the first time does the work.
  if (disappeared_) return;
  disappeared_ = true;
  tearDownCommon(true);
}

void EditorSession::tearDownAfterWindowClose() {
  disappeared_ = true;
  // Runs the common part even after tearDownEditorSession. A loaded page can still answer its
  // snapshot requests, so they are cancelled only when it has not finished loading.
  tearDownCommon(!page_.isPageLoaded());
}

void EditorSession::tearDownCommon(bool cancelSnapshots) {
  captureReadyTimeout_.cancel();
  legacyReadyTimeout_.cancel();
  debounceTimer_.cancel();
  // Load completions are dropped without being called, unlike export waiters, which are failed
  // below and so hear of the end.
  captureReadyCompletion_ = nullptr;
  legacyReadyCompletion_ = nullptr;
  legacyReadyGenerationID_.reset();
  legacyDocumentGenerationID_.reset();
  shell_.tearDown();
  captureImageSources_.removeAllSources();
  exportWaiters_->failAllExportWaiters(EditorExportError::cancelled);
  if (cancelSnapshots) page_.cancelPendingScreenshots();
  inputArtifacts_.deleteAll();
  host_.deleteReopenCustomBackgroundCache();
}

// Page events ------------------------------------------------------------------------------------

void EditorSession::onWebViewUserEvents(const std::string& name, const std::optional<nlohmann::json>& payload) {
  router_.route(name, payload);
}

void EditorSession::markTrace(const char* event) {
  if (activeCaptureTrace_) activeCaptureTrace_->recordEvent(event);
}

void EditorSession::webImageDecoded(const std::optional<Uuid>& generationID) {
  // Two unset IDs match, so a report without a generation counts while no capture is active.
  if (generationID == activeCaptureGenerationID_) markTrace("webImageDecoded");
}

void EditorSession::captureReady(const Uuid& generationID, std::uint64_t revision, std::uint64_t serial) {
  if (generationID != activeCaptureGenerationID_) return;
  captureReadyTimeout_.cancel();
  // The page has shown the image by now, so its source is no longer needed.
  captureImageSources_.removeSource(generationID);
  page_.windowLoaded();
  markTrace("captureReady");
  // beginRestoration refuses to start until this is set, so it comes before the host is asked to
  // restore a document.
  captureShown_ = true;
  output_.captureShown(revision, serial);
  redaction_.captureShown();
  // If the host starts a restoration, the load stays pending, and completeCaptureLoad follows from
  // the render of the restored document instead.
  if (!host_.restorePendingDocumentStateIfNeeded(generationID)) completeCaptureLoad();
}

void EditorSession::captureFailed(const std::optional<Uuid>& generationID) {
  // The second test is needed because two unset IDs compare equal, and there would then be no
  // generation to fail.
  if (generationID != activeCaptureGenerationID_ || !activeCaptureGenerationID_) return;
  PLOG_ERROR("editor page reported that the capture could not be shown");
  failCaptureLoad(*activeCaptureGenerationID_, EditorCaptureLoadError::javaScriptFailed);
}

void EditorSession::renderReady(const Uuid& generationID, std::uint64_t revision,
                                std::optional<std::uint64_t> reportedSerial) {
  if (generationID != activeCaptureGenerationID_) return;
  const std::uint64_t serial = output_.renderedSerialFor(revision, reportedSerial);
  output_.renderedSerial(serial);
  // Accepted before the barriers are looked at, so their completions find this revision already
  // counted as rendered.
  acceptRenderedRevision(revision);

  const EditorRenderBarrier rendered{generationID, revision, serial};
  if (pendingRestorationBarrier_ == rendered) {
    pendingRestorationBarrier_.reset();
    // Moved out before the call, so a completion that sets up a new barrier does not lose it.
    auto completion = std::move(pendingRestorationCompletion_);
    pendingRestorationCompletion_ = nullptr;
    if (completion) completion();
  }
  // Checked on its own, after the restoration, since the two barriers are independent. finish
  // ignores the call if the deadline has already answered the caller.
  if (pendingDocumentFlushBarrier_ == rendered) {
    pendingDocumentFlushBarrier_.reset();
    auto completion = std::move(pendingDocumentFlushCompletion_);
    pendingDocumentFlushCompletion_ = nullptr;
    if (completion) completion();
  }
}

void EditorSession::outputChanged(const std::optional<Uuid>& generationID, std::uint64_t serial) {
  // Changes reported during a load come from the page setting itself up; the load's completion
  // refreshes the output anyway.
  if (generationID != activeCaptureGenerationID_ || captureLoadPending()) return;
  output_.raiseLatestDocumentSerial(serial);
  scheduleDebouncedOutputUpdate();
}

void EditorSession::documentChanged(const std::optional<Uuid>& generationID, std::uint64_t serial) {
  // Raises the serial without scheduling a render, which is left to outputChanged. The higher
  // serial is enough to stop dragOutputImage from handing out a plain image.
  if (generationID == activeCaptureGenerationID_) output_.raiseLatestDocumentSerial(serial);
}

void EditorSession::documentStateSnapshot(const nlohmann::json& payload) {
  if (!activeCaptureGenerationID_) return;
  auto state = parseDocumentState(payload, *activeCaptureGenerationID_, false, output_.latestDocumentSerial());
  // The output is refreshed only if the offered state is taken, since it may be the missing half
  // of a pair whose image is ready.
  if (state && output_.offerDocumentState(std::move(*state))) refreshAuthoritativeOutputIfPossible();
}

void EditorSession::outputReady(const std::optional<Uuid>& generationID) {
  if (generationID == activeCaptureGenerationID_ && !disappeared_) refreshAuthoritativeOutputIfPossible();
}

}  // namespace pictova
