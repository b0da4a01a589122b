#include "editor/EditorSession.h"

#include <system_error>

#include "editor/EditorPageScripts.h"
#include "editor/ExportWaiters.h"
#include "editor/PageValues.h"
#include "foundation/Log.h"

namespace pictova {

namespace {

bool isAnnotationType(const std::string& type) {
  return type == "text" || type == "arrow" || type == "shape" || type == "redact";
}

// The optional identifier of an event, matched against an optional field of ours: the key must
// hold text; text that does not parse counts as no identifier, which matches an absent field.
std::optional<bool> optionalIdentifierMatches(const nlohmann::json& payload, const char* key,
                                              const std::optional<Uuid>& field) {
  auto value = PageValues::text(payload, key);
  if (!value) return std::nullopt;
  return Uuid::parse(*value) == field;
}

}  // namespace

EditorSession::EditorSession(Dependencies dependencies)
    : mainQueue_(dependencies.mainQueue),
      page_(dependencies.page),
      captureImageSources_(dependencies.captureImageSources),
      notifier_(dependencies.notifier),
      host_(dependencies.host),
      pageResourceDirectory_(std::move(dependencies.pageResourceDirectory)),
      mainThread_(std::this_thread::get_id()),
      exportWaiters_(std::make_unique<ExportWaiters>(*this)) {}

EditorSession::~EditorSession() {
  guard_.invalidate();
  for (const auto& file : ownedEditorInputArtifacts_) {
    std::error_code ignored;
    std::filesystem::remove(file, ignored);
  }
  // Waiting exports hear about it from the main queue, after this editor is gone.
  exportWaiters_->abandonAll();
}

// Page shell -------------------------------------------------------------------------------------

void EditorSession::loadEditorShell(double timeout, bool skipTimeout, ShellReadyCallback completion) {
  const auto file = pageResourceDirectory_ / "viewer.html";
  std::error_code error;
  if (!std::filesystem::is_regular_file(file, error)) {
    PLOG_ERROR("editor page shell is missing: {}", file.string());
    if (completion) completion(false);
    completeShellLoad(false);
    return;
  }
  shellReadyTimeout_.cancel();
  shellReady_ = false;
  const Uuid generation = Uuid::generate();
  shellLoadGenerationID_ = generation;
  if (completion) shellReadyCallbacks_.push_back(std::move(completion));
  page_.loadShell(file, generation.string());
  if (!skipTimeout) {
    shellReadyTimeout_ = mainQueue_.postAfter(timeout, guard_.wrap([this, generation] {
      if (shellLoadGenerationID_ == generation && !shellReady_) {
        PLOG_ERROR("editor page shell did not report ready in time");
        shellLoadGenerationID_.reset();
        completeShellLoad(false);
      }
    }));
  }
}

void EditorSession::completeShellLoad(bool success) {
  shellReadyTimeout_.cancel();
  if (success) {
    shellReady_ = true;
    shellLoadGenerationID_.reset();
  }
  auto callbacks = std::move(shellReadyCallbacks_);
  shellReadyCallbacks_.clear();
  for (auto& callback : callbacks) callback(success);
}

// Capture generations ----------------------------------------------------------------------------

void EditorSession::resetCaptureSession(const Uuid& generationID, bool rawFallback) {
  exportWaiters_->failAllExportWaiters(EditorExportError::cancelled);
  page_.cancelPendingScreenshots();

  debounceTimer_.cancel();
  webViewMouseDown_ = false;
  currentEditorMode_ = "free";
  clearSelection();

  activeCaptureGenerationID_ = generationID;
  activeTextProcessingRequestID_.reset();

  latestRequestedOutputRevision_ = 0;
  latestReadyOutputRevision_ = 0;
  latestDocumentSerial_ = 0;
  latestReadyDocumentSerial_ = 0;

  cachedDocumentState_.reset();
  outputRevisionDocumentSerials_.clear();
  renderContextsByRevision_.clear();
  authoritativeEditorOutput_.reset();
  draggedAuthoritativeOutput_.reset();

  pendingRestorationBarrier_.reset();
  pendingRestorationCompletion_ = nullptr;
  pendingDocumentFlushBarrier_.reset();
  pendingDocumentFlushCompletion_ = nullptr;

  rawFallbackInProgress_ = rawFallback;

  failedOutputRevision_.reset();
  lastOutputImage_.reset();
  lastOutputRevision_.reset();
  automaticRedactionRevision_.reset();
  automaticRedactionState_ = AutomaticRedactionState::idle;
}

void EditorSession::scheduleCaptureReadyTimeout(const Uuid& generationID, double seconds) {
  captureReadyTimeout_ = mainQueue_.postAfter(seconds, guard_.wrap([this, generationID] {
    if (activeCaptureGenerationID_ == generationID && captureReadyCompletion_) {
      PLOG_ERROR("editor capture load timed out");
      failCaptureLoad(EditorCaptureLoadError::timedOut);
    }
  }));
}

void EditorSession::failCaptureLoad(EditorCaptureLoadError error) {
  captureReadyTimeout_.cancel();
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
  if (completion) completion(std::nullopt);
  drainExportWaiters();
  refreshAuthoritativeOutputIfPossible();
}

void EditorSession::setLegacyReadyCompletion(const Uuid& generationID, std::function<void(const Uuid&)> completion) {
  legacyReadyGenerationID_ = generationID;
  legacyReadyCompletion_ = std::move(completion);
}

// Output revisions -------------------------------------------------------------------------------

std::uint64_t EditorSession::beginOutputRevision() {
  const std::uint64_t revision = ++latestRequestedOutputRevision_;
  outputRevisionDocumentSerials_[revision] = latestDocumentSerial_;
  if (auto context = host_.currentRenderContext()) renderContextsByRevision_[revision] = std::move(*context);
  failedOutputRevision_.reset();
  pruneRevisionBookkeeping();
  host_.setShareButtonEnabled(false);
  return revision;
}

void EditorSession::failRevisionDispatch(std::uint64_t revision, const std::optional<std::string>& error) {
  failedOutputRevision_ = revision;
  if (error) {
    PLOG_ERROR("unable to dispatch editor revision {}: {}", revision, *error);
  } else {
    PLOG_ERROR("unable to serialize editor revision {}", revision);
  }
  drainExportWaiters();
  pruneRevisionBookkeeping();
}

void EditorSession::markOutputRevisionFailed(std::uint64_t revision, const std::optional<std::string>& error) {
  if (revision != latestRequestedOutputRevision_) return;
  failRevisionDispatch(revision, error);
}

void EditorSession::acceptRenderedRevision(std::uint64_t revision) {
  if (revision != latestRequestedOutputRevision_) return;
  failedOutputRevision_.reset();
  latestReadyOutputRevision_ = revision;
  if (automaticRedactionRevision_ && revision >= *automaticRedactionRevision_) {
    automaticRedactionState_ = AutomaticRedactionState::ready;
    automaticRedactionRevision_.reset();
  }
  drainExportWaiters();
  refreshAuthoritativeOutputIfPossible();
  pruneRevisionBookkeeping();
}

std::uint64_t EditorSession::dispatchRevision(const std::function<std::string(std::uint64_t)>& buildCall,
                                              std::function<void(bool)> done) {
  const std::uint64_t revision = beginOutputRevision();
  const auto generation = activeCaptureGenerationID_;
  const std::string script = buildCall(revision);
  if (script.empty()) {
    markOutputRevisionFailed(revision, std::nullopt);
    if (done) done(false);
    return revision;
  }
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
  debounceTimer_.cancel();
  if (!activeCaptureGenerationID_) {
    if (!disappeared_) refreshAuthoritativeOutputIfPossible();
    return;
  }
  const Uuid generation = *activeCaptureGenerationID_;
  const std::uint64_t revision = beginOutputRevision();
  page_.discardCachedScreenshot();
  page_.evaluateJavaScript(EditorPageScripts::waitForRender(generation, revision),
                           guard_.wrap([this, generation, revision](ScriptResult result) {
                             if (!result.failed()) return;
                             if (activeCaptureGenerationID_ != generation) return;
                             if (revision != latestRequestedOutputRevision_) return;
                             failRevisionDispatch(revision, result.error);
                           }));
}

bool EditorSession::isCurrentPair(std::uint64_t revision, std::uint64_t serial) const {
  return revision == latestRequestedOutputRevision_ && revision == latestReadyOutputRevision_ &&
         serial == latestDocumentSerial_ && serial == latestReadyDocumentSerial_;
}

std::optional<std::uint64_t> EditorSession::serialForRevision(std::uint64_t revision) const {
  auto found = outputRevisionDocumentSerials_.find(revision);
  if (found == outputRevisionDocumentSerials_.end()) return std::nullopt;
  return found->second;
}

void EditorSession::updateOutput() {
  if (!disappeared_) refreshAuthoritativeOutputIfPossible();
}

void EditorSession::refreshAuthoritativeOutputIfPossible() {
  if (disappeared_ || captureReadyCompletion_ || latestReadyOutputRevision_ != latestRequestedOutputRevision_ ||
      selection_ || currentEditorMode_ != "free" || webViewMouseDown_ ||
      (autoRedactEnabled_ && automaticRedactionState_ == AutomaticRedactionState::processing)) {
    return;
  }
  const std::uint64_t revision = latestReadyOutputRevision_;
  const std::uint64_t serial = serialForRevision(revision).value_or(latestReadyDocumentSerial_);
  if (activeCaptureGenerationID_) {
    if (!cachedDocumentState_ || serial != cachedDocumentState_->documentSerial || serial != latestDocumentSerial_ ||
        serial != latestReadyDocumentSerial_) {
      return;
    }
  }
  const auto generation = activeCaptureGenerationID_;
  page_.getScreenshot(false, guard_.wrap([this, generation, revision, serial](EditorImage image,
                                                                               std::optional<ScreenshotFailure> failure) {
    if (disappeared_ || activeCaptureGenerationID_ != generation || !isCurrentPair(revision, serial)) return;
    if (!image) {
      if (failure) PLOG_ERROR("unable to update authoritative output: {}", describe(*failure));
      return;
    }
    if (!generation) {
      lastOutputImage_ = std::move(image);
      lastOutputRevision_ = revision;
      host_.setShareButtonEnabled(true);
      return;
    }
    finishAuthoritativeRefresh(*generation, revision, serial, std::move(image));
  }));
}

void EditorSession::finishAuthoritativeRefresh(const Uuid& generationID, std::uint64_t revision, std::uint64_t serial,
                                               EditorImage image) {
  page_.discardCachedScreenshot();
  page_.evaluateJavaScript(
      EditorPageScripts::currentDocumentVersion(),
      guard_.wrap([this, generationID, revision, serial, image = std::move(image)](ScriptResult reply) {
        if (reply.failed()) return;
        const auto generationText = PageValues::text(reply.value, "generationID");
        const auto shownRevision = PageValues::unsignedNumber(reply.value, "outputRevision");
        const auto shownSerial = PageValues::unsignedNumber(reply.value, "documentSerial");
        if (!generationText || *generationText != generationID.string() || shownRevision != revision ||
            shownSerial != serial) {
          return;  // the page moved on after the snapshot
        }
        if (activeCaptureGenerationID_ != generationID || disappeared_ || !isCurrentPair(revision, serial)) return;
        takeAuthoritativeOutput(generationID, revision, serial, image);
      }));
}

void EditorSession::takeAuthoritativeOutput(const Uuid& generationID, std::uint64_t revision, std::uint64_t serial,
                                            EditorImage image) {
  lastOutputImage_ = image;
  lastOutputRevision_ = revision;
  auto context = renderContextsByRevision_.find(revision);
  if (cachedDocumentState_ && cachedDocumentState_->documentSerial == serial &&
      context != renderContextsByRevision_.end() && serialForRevision(revision) == serial) {
    authoritativeEditorOutput_ =
        AuthoritativeEditorOutput{generationID, image, revision, serial, *cachedDocumentState_, context->second};
    std::vector<std::filesystem::path> keep;
    if (context->second.artifactFile) keep.push_back(*context->second.artifactFile);
    pruneInputArtifacts(keep);
  }
  host_.setShareButtonEnabled(true);
}

bool EditorSession::retryFailedRevisionIfPossible() {
  if (failedOutputRevision_ == latestRequestedOutputRevision_ && activeCaptureGenerationID_ && shellReady_ &&
      host_.hasCurrentImage()) {
    host_.resendStyleForced();
  }
  return failedOutputRevision_ == latestRequestedOutputRevision_;
}

void EditorSession::pruneRevisionBookkeeping() {
  std::set<std::uint64_t> referenced{latestRequestedOutputRevision_, latestReadyOutputRevision_};
  if (lastOutputRevision_) referenced.insert(*lastOutputRevision_);
  if (failedOutputRevision_) referenced.insert(*failedOutputRevision_);
  if (automaticRedactionRevision_) referenced.insert(*automaticRedactionRevision_);
  if (pendingRestorationBarrier_) referenced.insert(pendingRestorationBarrier_->renderRevision);
  if (pendingDocumentFlushBarrier_) referenced.insert(pendingDocumentFlushBarrier_->renderRevision);
  if (authoritativeEditorOutput_) referenced.insert(authoritativeEditorOutput_->renderRevision);
  if (draggedAuthoritativeOutput_) referenced.insert(draggedAuthoritativeOutput_->renderRevision);
  std::erase_if(outputRevisionDocumentSerials_, [&](const auto& entry) { return !referenced.contains(entry.first); });
  std::erase_if(renderContextsByRevision_, [&](const auto& entry) { return !referenced.contains(entry.first); });
}

void EditorSession::pruneInputArtifacts(const std::vector<std::filesystem::path>& keep) {
  std::set<std::filesystem::path> kept(keep.begin(), keep.end());
  if (auto context = host_.currentRenderContext(); context && context->artifactFile) kept.insert(*context->artifactFile);
  if (authoritativeEditorOutput_ && authoritativeEditorOutput_->renderContext.artifactFile) {
    kept.insert(*authoritativeEditorOutput_->renderContext.artifactFile);
  }
  for (auto it = ownedEditorInputArtifacts_.begin(); it != ownedEditorInputArtifacts_.end();) {
    if (kept.contains(*it)) {
      ++it;
      continue;
    }
    std::error_code ignored;
    std::filesystem::remove(*it, ignored);
    it = ownedEditorInputArtifacts_.erase(it);
  }
}

EditorImage EditorSession::readyOutputImage() const {
  if (!lastOutputRevision_ || *lastOutputRevision_ != latestRequestedOutputRevision_ ||
      *lastOutputRevision_ != latestReadyOutputRevision_) {
    return nullptr;
  }
  if (autoRedactEnabled_ && automaticRedactionState_ == AutomaticRedactionState::processing) return nullptr;
  return lastOutputImage_;
}

void EditorSession::drainExportWaiters() { exportWaiters_->drainExportWaiters(); }

// Automatic redaction ----------------------------------------------------------------------------

void EditorSession::noteRecognizedTextDelivered(std::uint64_t revision) {
  if (autoRedactEnabled_) {
    automaticRedactionState_ = AutomaticRedactionState::processing;
    automaticRedactionRevision_ = revision;
  } else {
    automaticRedactionState_ = AutomaticRedactionState::ready;
  }
  drainExportWaiters();
}

void EditorSession::noteRecognizedTextDeliveryFailed(std::uint64_t revision, const std::optional<std::string>& error) {
  markOutputRevisionFailed(revision, error);
  if (autoRedactEnabled_) automaticRedactionState_ = AutomaticRedactionState::failed;
  drainExportWaiters();
}

void EditorSession::noteTextRecognitionFailed() {
  automaticRedactionState_ = AutomaticRedactionState::failed;
  drainExportWaiters();
}

void EditorSession::noteLegacyRecognitionFinishedWithoutRectangles() {
  automaticRedactionState_ = AutomaticRedactionState::ready;
  drainExportWaiters();
  refreshAuthoritativeOutputIfPossible();
}

// Barriers ---------------------------------------------------------------------------------------

void EditorSession::setPendingRestoration(EditorRenderBarrier barrier, std::function<void()> completion) {
  pendingRestorationBarrier_ = barrier;
  pendingRestorationCompletion_ = std::move(completion);
}

void EditorSession::setPendingDocumentFlush(EditorRenderBarrier barrier, std::function<void()> completion) {
  pendingDocumentFlushBarrier_ = barrier;
  pendingDocumentFlushCompletion_ = std::move(completion);
}

void EditorSession::clearPendingDocumentFlush() {
  pendingDocumentFlushBarrier_.reset();
  pendingDocumentFlushCompletion_ = nullptr;
}

void EditorSession::raiseLatestDocumentSerial(std::uint64_t serial) {
  if (serial > latestDocumentSerial_) latestDocumentSerial_ = serial;
}

// Tear-down --------------------------------------------------------------------------------------

void EditorSession::tearDownEditorSession() {
  if (disappeared_) return;
  disappeared_ = true;
  tearDownCommon(true);
}

void EditorSession::tearDownAfterWindowClose() {
  disappeared_ = true;
  tearDownCommon(!page_.isPageLoaded());
}

void EditorSession::tearDownCommon(bool cancelSnapshots) {
  captureReadyTimeout_.cancel();
  debounceTimer_.cancel();
  captureReadyCompletion_ = nullptr;
  legacyReadyCompletion_ = nullptr;
  legacyReadyGenerationID_.reset();
  legacyDocumentGenerationID_.reset();
  shellLoadGenerationID_.reset();
  shellReady_ = false;
  completeShellLoad(false);
  captureImageSources_.removeAllSources();
  exportWaiters_->failAllExportWaiters(EditorExportError::cancelled);
  if (cancelSnapshots) page_.cancelPendingScreenshots();
  for (const auto& file : ownedEditorInputArtifacts_) {
    std::error_code ignored;
    std::filesystem::remove(file, ignored);
  }
  ownedEditorInputArtifacts_.clear();
  host_.deleteReopenCustomBackgroundCache();
}

// Page events ------------------------------------------------------------------------------------

void EditorSession::markTrace(const char* event) {
  if (activeCaptureTrace_) activeCaptureTrace_->recordEvent(event);
}

void EditorSession::onWebViewUserEvents(const std::string& name, const std::optional<nlohmann::json>& payloadValue) {
  static const nlohmann::json kNone;
  const nlohmann::json& payload = payloadValue ? *payloadValue : kNone;

  if (name == "editorReady") {
    if (optionalIdentifierMatches(payload, "shellGenerationID", shellLoadGenerationID_) == true) {
      markTrace("editorShellReady");
      completeShellLoad(true);
    }
    return;
  }
  if (name == "webImageDecoded") {
    if (optionalIdentifierMatches(payload, "generationID", activeCaptureGenerationID_) == true) {
      markTrace("webImageDecoded");
    }
    return;
  }
  if (name == "captureReady") {
    handleCaptureReady(payload);
    return;
  }
  if (name == "captureFailed") {
    if (optionalIdentifierMatches(payload, "generationID", activeCaptureGenerationID_) == true) {
      PLOG_ERROR("editor page reported that the capture could not be shown");
      failCaptureLoad(EditorCaptureLoadError::javaScriptFailed);
    }
    return;
  }
  if (name == "renderReady") {
    handleRenderReady(payload);
    return;
  }
  if (name == "restorationFailed") {
    const auto generation = PageValues::identifier(payload, "generationID");
    const auto revision = PageValues::unsignedNumber(payload, "outputRevision");
    if (!generation || !revision) return;
    if (pendingRestorationBarrier_ && pendingRestorationBarrier_->generationID == *generation &&
        pendingRestorationBarrier_->renderRevision == *revision) {
      PLOG_ERROR("editable annotation restoration reported a failure");
      host_.fallbackToRawAfterRestorationFailure();
    }
    return;
  }
  if (name == "outputChanged") {
    if (optionalIdentifierMatches(payload, "generationID", activeCaptureGenerationID_) == true &&
        !captureReadyCompletion_) {
      raiseLatestDocumentSerial(PageValues::unsignedOrZero(payload, "documentSerial"));
      scheduleDebouncedOutputUpdate();
    }
    return;
  }
  if (name == "documentChanged") {
    if (optionalIdentifierMatches(payload, "generationID", activeCaptureGenerationID_) == true) {
      raiseLatestDocumentSerial(PageValues::unsignedOrZero(payload, "serial"));
    }
    return;
  }
  if (name == "documentStateSnapshot") {
    handleDocumentStateSnapshot(payload);
    return;
  }
  if (name == "outputReady") {
    if (optionalIdentifierMatches(payload, "generationID", activeCaptureGenerationID_) == true && !disappeared_) {
      refreshAuthoritativeOutputIfPossible();
    }
    return;
  }
  if (name == "windowload") {
    handleWindowLoad(payload);
    return;
  }

  if (name == "dblclick") {
    host_.copyAndClose();
  } else if (name == "mousedown") {
    webViewMouseDown_ = true;
  } else if (name == "mouseup") {
    webViewMouseDown_ = false;
    refreshAuthoritativeOutputIfPossible();
  } else if (name == "CHANGE_MODE") {
    if (payload.is_string()) {
      const auto mode = payload.get<std::string>();
      PLOG_DEBUG("mode={}", mode);
      currentEditorMode_ = mode;
      if (mode != "free") clearSelection();
      host_.editorModeChanged(mode);
      host_.refreshInspectorGroups();
      refreshAuthoritativeOutputIfPossible();
    }
  } else if (name == "ANNOTATION_SELECTED") {
    handleAnnotationSelected(payload);
  } else if (name == "ANNOTATION_DESELECTED") {
    clearSelection();
    host_.refreshInspectorGroups();
    refreshAuthoritativeOutputIfPossible();
  } else if (name == "TEXT_ANNOTATION_DEFAULT_SIZE_CHANGED") {
    if (const auto* size = PageValues::member(payload, "fontSize"); size && size->is_number()) {
      host_.annotationDefaultChanged(name, payload);
    }
  } else if (name == "REDACT_DEFAULT_MODE_CHANGED" || name == "ARROW_DEFAULT_STYLE_CHANGED" ||
             name == "ARROW_DEFAULT_WEIGHT_CHANGED") {
    const char* key = name == "REDACT_DEFAULT_MODE_CHANGED"   ? "redactMode"
                      : name == "ARROW_DEFAULT_STYLE_CHANGED" ? "arrowStyle"
                                                              : "arrowWeight";
    if (PageValues::text(payload, key)) host_.annotationDefaultChanged(name, payload);
  }
  if (!webViewMouseDown_) host_.setTipLabel(kTipText);
}

void EditorSession::handleCaptureReady(const nlohmann::json& payload) {
  const auto generation = PageValues::identifier(payload, "generationID");
  if (!generation || generation != activeCaptureGenerationID_) return;
  captureReadyTimeout_.cancel();
  captureImageSources_.removeSource(*generation);
  page_.windowLoaded();
  markTrace("captureReady");
  const std::uint64_t revision = PageValues::unsignedOrZero(payload, "outputRevision");
  const std::uint64_t serial = PageValues::unsignedOrZero(payload, "documentSerial");
  latestRequestedOutputRevision_ = revision;
  latestReadyOutputRevision_ = revision;
  latestDocumentSerial_ = serial;
  latestReadyDocumentSerial_ = serial;
  outputRevisionDocumentSerials_[revision] = serial;
  automaticRedactionState_ = autoRedactEnabled_ ? AutomaticRedactionState::processing : AutomaticRedactionState::ready;
  if (!host_.restorePendingDocumentStateIfNeeded(*generation)) completeCaptureLoad();
}

void EditorSession::handleRenderReady(const nlohmann::json& payload) {
  const auto generation = PageValues::identifier(payload, "generationID");
  if (!generation || generation != activeCaptureGenerationID_) return;
  const auto revision = PageValues::unsignedNumber(payload, "outputRevision");
  if (!revision) return;
  std::uint64_t serial = latestDocumentSerial_;
  if (auto reported = PageValues::unsignedNumber(payload, "documentSerial")) {
    serial = *reported;
  } else if (auto recorded = serialForRevision(*revision)) {
    serial = *recorded;
  }
  latestReadyDocumentSerial_ = serial;
  acceptRenderedRevision(*revision);

  const EditorRenderBarrier rendered{*generation, *revision, serial};
  if (pendingRestorationBarrier_ == rendered) {
    pendingRestorationBarrier_.reset();
    auto completion = std::move(pendingRestorationCompletion_);
    pendingRestorationCompletion_ = nullptr;
    if (completion) completion();
  }
  if (pendingDocumentFlushBarrier_ == rendered) {
    pendingDocumentFlushBarrier_.reset();
    auto completion = std::move(pendingDocumentFlushCompletion_);
    pendingDocumentFlushCompletion_ = nullptr;
    if (completion) completion();
  }
}

void EditorSession::handleDocumentStateSnapshot(const nlohmann::json& payload) {
  if (!activeCaptureGenerationID_) return;
  auto state = parseDocumentState(payload, *activeCaptureGenerationID_, false, latestDocumentSerial_);
  if (!state) return;
  if (cachedDocumentState_ && state->documentSerial < cachedDocumentState_->documentSerial) return;
  raiseLatestDocumentSerial(state->documentSerial);
  cachedDocumentState_ = std::move(state);
  refreshAuthoritativeOutputIfPossible();
}

void EditorSession::handleWindowLoad(const nlohmann::json& payload) {
  // Only a document we generated names itself; a page without the global (the shell) posts
  // null and an unknown text must not count as one of ours.
  const auto generation = PageValues::identifier(payload, "documentGenerationID");
  if (!generation) return;
  if (generation != legacyDocumentGenerationID_ && generation != legacyReadyGenerationID_ &&
      generation != legacyOCRDocumentGenerationID_) {
    return;
  }
  page_.windowLoaded();
  if (legacyReadyGenerationID_) {
    const Uuid ready = *legacyReadyGenerationID_;
    auto completion = std::move(legacyReadyCompletion_);
    legacyReadyCompletion_ = nullptr;
    legacyReadyGenerationID_.reset();
    if (completion) completion(ready);
  }
  if (generation == legacyOCRDocumentGenerationID_) {
    legacyOCRDocumentGenerationID_.reset();
    latestReadyOutputRevision_ = latestRequestedOutputRevision_;
    automaticRedactionState_ = AutomaticRedactionState::ready;
    drainExportWaiters();
    refreshAuthoritativeOutputIfPossible();
  }
}

void EditorSession::handleAnnotationSelected(const nlohmann::json& payload) {
  auto id = PageValues::text(payload, "id");
  auto type = PageValues::text(payload, "type");
  if (!id || !type || !isAnnotationType(*type)) return;
  AnnotationSelection selection;
  selection.id = *id;
  selection.type = *type;
  selection.color = PageValues::text(payload, "color");
  selection.redactMode = PageValues::text(payload, "redactMode");
  selection.arrowStyle = PageValues::text(payload, "arrowStyle");
  selection.arrowWeight = PageValues::text(payload, "arrowWeight");
  if (const auto* size = PageValues::member(payload, "fontSize"); size && size->is_number()) {
    const double value = size->get<double>();
    if (value > -2147483648.0 && value < 2147483648.0) selection.textSize = static_cast<int>(value);
  }
  selection_ = selection;
  if (selection.color) host_.showSelectedAnnotationColor(*selection.color);
  host_.refreshInspectorGroups();
}

}  // namespace pictova
