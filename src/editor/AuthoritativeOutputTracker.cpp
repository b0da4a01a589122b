/*
 * Ties each rendered image to the page state it shows, and gives it out as ready only while its
 * revision is the latest. beginOutputRevision() opens a revision and notes its serial and render
 * context; the page's answers then mark it ready or failed. Once the latest revision is ready, a
 * refresh takes a screenshot, asks the page for its version and records the output if nothing
 * moved meanwhile. Every asynchronous step compares generation, revision and serial again, since
 * requests and edits can come in between. The two revision maps are pruned together to what is
 * still referred to.
 */
#include "editor/AuthoritativeOutputTracker.h"

#include <set>

#include "editor/EditorInputArtifacts.h"
#include "editor/EditorPageScripts.h"
#include "editor/EditorPageView.h"
#include "editor/EditorSessionHost.h"
#include "editor/PageValues.h"
#include "foundation/Log.h"

namespace pictova {

// Only references are kept, so the context, page, host and artifacts must outlive the tracker.
AuthoritativeOutputTracker::AuthoritativeOutputTracker(Context& context, EditorPageView& page, EditorSessionHost& host,
                                                       EditorInputArtifacts& artifacts)
    : context_(context), page_(page), host_(host), artifacts_(artifacts) {}

// Revisions and serials ---------------------------------------------------------------------------

void AuthoritativeOutputTracker::reset() {
  // Numbers start over, so the same revision can occur in two generations. That is why
  // stillCurrent() compares the generation ID as well.
  latestRequestedOutputRevision_ = 0;
  latestReadyOutputRevision_ = 0;
  failedOutputRevision_.reset();
  latestDocumentSerial_ = 0;
  latestReadyDocumentSerial_ = 0;
  outputRevisionDocumentSerials_.clear();
  renderContextsByRevision_.clear();
  cachedDocumentState_.reset();
  finalizedHistoryContext_.reset();
  lastOutputImage_.reset();
  lastOutputRevision_.reset();
  authoritativeEditorOutput_.reset();
  draggedAuthoritativeOutput_.reset();
}

void AuthoritativeOutputTracker::captureShown(std::uint64_t revision, std::uint64_t serial) {
  // Requested is set along with ready, so the next request counts on from here: after revision 5
  // is shown, beginOutputRevision() returns 6.
  latestRequestedOutputRevision_ = revision;
  latestReadyOutputRevision_ = revision;
  latestDocumentSerial_ = serial;
  latestReadyDocumentSerial_ = serial;
  outputRevisionDocumentSerials_[revision] = serial;
}

std::uint64_t AuthoritativeOutputTracker::beginOutputRevision() {
  const std::uint64_t revision = ++latestRequestedOutputRevision_;
  // Records the serial known at the time of the request; later edits raise the latest serial but
  // not this entry.
  outputRevisionDocumentSerials_[revision] = latestDocumentSerial_;
  // Without a current context the revision gets no entry, and takeOutput() then makes no
  // authoritative pair for it.
  if (auto context = host_.currentRenderContext()) renderContextsByRevision_[revision] = std::move(*context);
  failedOutputRevision_.reset();
  // Runs after the failure is cleared, because a failed revision counts as referred to and would
  // keep its entries. The new revision is the latest requested one and so survives.
  pruneRevisionBookkeeping();
  // The button stays off until an output is taken for a current revision.
  host_.setShareButtonEnabled(false);
  return revision;
}

bool AuthoritativeOutputTracker::acceptRenderedRevision(std::uint64_t revision) {
  // A late answer for a replaced revision is refused: with 7 requested, a render of 6 does not
  // count as ready.
  if (revision != latestRequestedOutputRevision_) return false;
  failedOutputRevision_.reset();
  latestReadyOutputRevision_ = revision;
  return true;
}

bool AuthoritativeOutputTracker::markOutputRevisionFailed(std::uint64_t revision,
                                                          const std::optional<std::string>& error) {
  if (revision != latestRequestedOutputRevision_) return false;
  failedOutputRevision_ = revision;
  // An error text means the script could not be dispatched; none means the revision could not be
  // serialized.
  if (error) {
    PLOG_ERROR("unable to dispatch editor revision {}: {}", revision, *error);
  } else {
    PLOG_ERROR("unable to serialize editor revision {}", revision);
  }
  return true;
}

void AuthoritativeOutputTracker::raiseLatestDocumentSerial(std::uint64_t serial) {
  // Lower serials are ignored, so reports that arrive out of order cannot take the latest serial
  // back.
  if (serial > latestDocumentSerial_) latestDocumentSerial_ = serial;
}

std::uint64_t AuthoritativeOutputTracker::renderedSerialFor(std::uint64_t revision,
                                                            std::optional<std::uint64_t> reported) const {
  if (reported) return *reported;
  return serialForRevision(revision).value_or(latestDocumentSerial_);
}

bool AuthoritativeOutputTracker::isCurrentPair(std::uint64_t revision, std::uint64_t serial) const {
  // Both the request and the document must be settled. An edit that raises the latest serial from
  // 9 to 10 makes this false at once, even before a new revision is requested.
  return revision == latestRequestedOutputRevision_ && revision == latestReadyOutputRevision_ &&
         serial == latestDocumentSerial_ && serial == latestReadyDocumentSerial_;
}

bool AuthoritativeOutputTracker::showsDocument(std::uint64_t serial) const {
  // Unlike isCurrentPair(), this does not look at the latest document serial. A revision with no
  // recorded serial compares as unequal, so the answer is false.
  return latestReadyOutputRevision_ == latestRequestedOutputRevision_ && serial == latestReadyDocumentSerial_ &&
         serialForRevision(latestReadyOutputRevision_) == serial;
}

std::optional<std::uint64_t> AuthoritativeOutputTracker::serialForRevision(std::uint64_t revision) const {
  auto found = outputRevisionDocumentSerials_.find(revision);
  if (found == outputRevisionDocumentSerials_.end()) return std::nullopt;
  return found->second;
}

std::optional<EditorRenderContextSnapshot> AuthoritativeOutputTracker::renderContextForRevision(
    std::uint64_t revision) const {
  auto found = renderContextsByRevision_.find(revision);
  if (found == renderContextsByRevision_.end()) return std::nullopt;
  // A copy, so the caller's context stays valid when the map is pruned.
  return found->second;
}

void AuthoritativeOutputTracker::pruneRevisionBookkeeping() {
  // Entries are kept for the current, last shown, failed, authoritative and dragged revisions and
  // for those the session still waits for. A revision missing from this set loses its serial and
  // context, and lookups for it come back empty.
  std::set<std::uint64_t> referenced{latestRequestedOutputRevision_, latestReadyOutputRevision_};
  if (lastOutputRevision_) referenced.insert(*lastOutputRevision_);
  if (failedOutputRevision_) referenced.insert(*failedOutputRevision_);
  if (authoritativeEditorOutput_) referenced.insert(authoritativeEditorOutput_->renderRevision);
  if (draggedAuthoritativeOutput_) referenced.insert(draggedAuthoritativeOutput_->renderRevision);
  for (const auto revision : context_.revisionsInUse()) referenced.insert(revision);
  std::erase_if(outputRevisionDocumentSerials_, [&](const auto& entry) { return !referenced.contains(entry.first); });
  std::erase_if(renderContextsByRevision_, [&](const auto& entry) { return !referenced.contains(entry.first); });
}

// Document states ----------------------------------------------------------------------------------

bool AuthoritativeOutputTracker::offerDocumentState(EditorDocumentState state) {
  // An equal serial replaces the cached state. Only the cached state is compared, so one behind
  // the latest serial is still taken if it is newer than the cache.
  if (cachedDocumentState_ && state.documentSerial < cachedDocumentState_->documentSerial) return false;
  raiseLatestDocumentSerial(state.documentSerial);
  cachedDocumentState_ = std::move(state);
  return true;
}

void AuthoritativeOutputTracker::rebaseOnRestoredDocument(EditorDocumentState state) {
  // Assigned rather than raised, as a saved document may have a lower serial: 12 can become 5. The
  // painted serial is left alone, so isCurrentPair() stays false until the two agree again.
  latestDocumentSerial_ = state.documentSerial;
  cachedDocumentState_ = std::move(state);
}

bool AuthoritativeOutputTracker::takeFlushedDocumentState(EditorDocumentState state,
                                                          std::optional<EditorRenderContextSnapshot> context) {
  // Stricter than offerDocumentState(): with the latest serial at 9 and a cached state of 7, a
  // flush that read 8 is refused because an edit has overtaken it.
  if (state.documentSerial < latestDocumentSerial_ ||
      (cachedDocumentState_ && state.documentSerial < cachedDocumentState_->documentSerial)) {
    return false;
  }
  latestDocumentSerial_ = state.documentSerial;
  cachedDocumentState_ = std::move(state);
  // Replaced together with the document, even by none, so the history does not join a new document
  // to an older context.
  finalizedHistoryContext_ = std::move(context);
  return true;
}

void AuthoritativeOutputTracker::settleHistoryOn(const AuthoritativeEditorOutput& output) {
  // Takes document and context from one pair, so they belong together. The serials are not
  // touched.
  cachedDocumentState_ = output.documentState;
  finalizedHistoryContext_ = output.renderContext;
}

void AuthoritativeOutputTracker::dropHistoryDocument(bool clearContext) {
  cachedDocumentState_.reset();
  if (clearContext) finalizedHistoryContext_.reset();
}

// Outputs ---------------------------------------------------------------------------------------------

EditorImage AuthoritativeOutputTracker::readyOutputImage() const {
  // The image must belong to a revision that is both the latest requested and painted. After
  // beginOutputRevision() this returns null until a new output is taken.
  if (!lastOutputRevision_ || *lastOutputRevision_ != latestRequestedOutputRevision_ ||
      *lastOutputRevision_ != latestReadyOutputRevision_) {
    return nullptr;
  }
  // Withheld while automatic redaction runs, even when the revision is current.
  if (context_.automaticRedactionProcessing()) return nullptr;
  return lastOutputImage_;
}

bool AuthoritativeOutputTracker::recordDraggedOutputIfCurrent() {
  if (authoritativeEditorOutput_ && authoritativeEditorOutput_->generationID == context_.activeCaptureGenerationID() &&
      authoritativeEditorOutput_->renderRevision == latestRequestedOutputRevision_ &&
      authoritativeEditorOutput_->documentSerial == latestReadyDocumentSerial_) {
    draggedAuthoritativeOutput_ = authoritativeEditorOutput_;
    return true;
  }
  // Clears the record of an earlier drag, so takeDraggedOutput() cannot return an outdated pair.
  draggedAuthoritativeOutput_.reset();
  return false;
}

std::optional<AuthoritativeEditorOutput> AuthoritativeOutputTracker::takeDraggedOutput() {
  auto output = std::move(draggedAuthoritativeOutput_);
  // Moving from an optional leaves it engaged, so it has to be emptied explicitly for the output
  // to be taken once.
  draggedAuthoritativeOutput_.reset();
  return output;
}

bool AuthoritativeOutputTracker::stillCurrent(const std::optional<Uuid>& generationID, std::uint64_t revision,
                                              std::uint64_t serial) const {
  // Two empty generation IDs compare equal, which lets the legacy route pass this check too.
  return !context_.disappeared() && context_.activeCaptureGenerationID() == generationID &&
         isCurrentPair(revision, serial);
}

void AuthoritativeOutputTracker::refreshAuthoritativeOutputIfPossible() {
  if (context_.disappeared() || context_.outputRefreshHeld() || context_.automaticRedactionProcessing() ||
      latestReadyOutputRevision_ != latestRequestedOutputRevision_) {
    return;
  }
  const std::uint64_t revision = latestReadyOutputRevision_;
  const std::uint64_t serial = serialForRevision(revision).value_or(latestReadyDocumentSerial_);
  const auto generation = context_.activeCaptureGenerationID();
  // With a generation, a cached document for exactly this serial must exist and the page must have
  // painted it, as image and document are to form a pair. The legacy route has no such condition.
  if (generation && (!cachedDocumentState_ || serial != cachedDocumentState_->documentSerial ||
                     serial != latestDocumentSerial_ || serial != latestReadyDocumentSerial_)) {
    return;
  }
  // The callback carries the generation, revision and serial as they were at the request, to be
  // compared with those in force when it runs.
  page_.getScreenshot(false, guard_.wrap([this, generation, revision, serial](EditorImage image,
                                                                               std::optional<ScreenshotFailure> failure) {
    // Comes before the failure is looked at, so an outdated request ends without a log entry.
    if (!stillCurrent(generation, revision, serial)) return;
    if (!image) {
      if (failure) PLOG_ERROR("unable to update authoritative output: {}", describe(*failure));
      return;
    }
    snapshotArrived(generation, revision, serial, std::move(image));
  }), snapshotJoinKey(generation, revision, serial));
}

void AuthoritativeOutputTracker::snapshotArrived(const std::optional<Uuid>& generationID, std::uint64_t revision,
                                                 std::uint64_t serial, EditorImage image) {
  if (!generationID) {
    // Legacy route: no page version to ask.
    lastOutputImage_ = std::move(image);
    lastOutputRevision_ = revision;
    host_.setShareButtonEnabled(true);
    return;
  }
  page_.discardCachedScreenshot();
  // The image does not tell which state it shows, so the page is asked afterwards. If its version
  // still matches the request, the page had not moved on when the snapshot was taken.
  page_.evaluateJavaScript(EditorPageScripts::currentDocumentVersion(),
                           guard_.wrap([this, generation = *generationID, revision, serial,
                                        image = std::move(image)](ScriptResult reply) {
                             versionArrived(generation, revision, serial, image, reply);
                           }));
}

void AuthoritativeOutputTracker::versionArrived(const Uuid& generationID, std::uint64_t revision, std::uint64_t serial,
                                                const EditorImage& image, const ScriptResult& reply) {
  // A failed reply drops this image and leaves the previous output in place.
  if (reply.failed()) return;
  const auto shownGeneration = PageValues::text(reply.value, "generationID");
  if (!shownGeneration || *shownGeneration != generationID.string() ||
      PageValues::unsignedNumber(reply.value, "outputRevision") != revision ||
      PageValues::unsignedNumber(reply.value, "documentSerial") != serial) {
    return;  // the page moved on after the snapshot
  }
  // The page's answer can match while this side has moved on, for example when a new revision was
  // requested during the call, so both sides are checked.
  if (!stillCurrent(generationID, revision, serial)) return;
  takeOutput(generationID, revision, serial, image);
}

void AuthoritativeOutputTracker::takeOutput(const Uuid& generationID, std::uint64_t revision, std::uint64_t serial,
                                            const EditorImage& image) {
  // The plain image is recorded in any case. The pair below also needs the document and render
  // context of this very revision.
  lastOutputImage_ = image;
  lastOutputRevision_ = revision;
  auto context = renderContextsByRevision_.find(revision);
  // If one part is missing the earlier pair stays, which is why recordDraggedOutputIfCurrent()
  // compares its revision and serial before using it.
  if (cachedDocumentState_ && cachedDocumentState_->documentSerial == serial &&
      context != renderContextsByRevision_.end() && serialForRevision(revision) == serial) {
    authoritativeEditorOutput_ =
        AuthoritativeEditorOutput{generationID, image, revision, serial, *cachedDocumentState_, context->second};
    // Keep the files of the current input and of this output's input; the rest may go.
    std::vector<std::filesystem::path> keep;
    if (context->second.artifactFile) keep.push_back(*context->second.artifactFile);
    if (auto current = host_.currentRenderContext(); current && current->artifactFile) {
      keep.push_back(*current->artifactFile);
    }
    artifacts_.prune(keep);
  }
  // Undoes the disabling in beginOutputRevision(), whether or not a pair was made.
  host_.setShareButtonEnabled(true);
}

}  // namespace pictova
