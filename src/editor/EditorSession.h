#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "editor/CaptureImageSources.h"
#include "editor/EditorNotifier.h"
#include "editor/EditorPageView.h"
#include "editor/EditorSessionHost.h"
#include "editor/EditorSessionTypes.h"
#include "foundation/EditorPerformanceTrace.h"
#include "foundation/MainQueue.h"
#include "foundation/Uuid.h"
#include "foundation/WeakGuard.h"

namespace pictova {

class ExportWaiters;

// The annotation the page reports as selected.
struct AnnotationSelection {
  std::string id;
  std::string type;
  std::optional<std::string> color;
  std::optional<int> textSize;
  std::optional<std::string> redactMode;
  std::optional<std::string> arrowStyle;
  std::optional<std::string> arrowWeight;
};

// The editor's bookkeeping of what its page shows: the shell load, capture generations, output
// revisions, document serials, the authoritative output, the automatic-redaction state, and the
// page's events. Main thread only; page replies and timers for an older generation, revision or
// serial are recognised and dropped.
class EditorSession final : public EditorPageViewDelegate {
 public:
  struct Dependencies {
    MainQueue& mainQueue;
    EditorPageView& page;
    CaptureImageSources& captureImageSources;
    EditorNotifier& notifier;
    EditorSessionHost& host;
    // Folder that holds the page shell "viewer.html".
    std::filesystem::path pageResourceDirectory;
  };
  using ShellReadyCallback = std::function<void(bool)>;
  // No error means the capture is shown.
  using CaptureLoadCompletion = std::function<void(std::optional<EditorCaptureLoadError>)>;

  static constexpr double kDebounceShellSeconds = 0.2;
  static constexpr double kDebounceLegacySeconds = 0.75;
  static constexpr const char* kTipText = "Double-click to background = Copy and Close";

  explicit EditorSession(Dependencies dependencies);
  ~EditorSession() override;
  EditorSession(const EditorSession&) = delete;
  EditorSession& operator=(const EditorSession&) = delete;

  // Page shell ---------------------------------------------------------------------------------
  void loadEditorShell(double timeout, bool skipTimeout, ShellReadyCallback completion = {});
  void completeShellLoad(bool success);
  // A listener of the current (or next) shell load.
  void addShellReadyCallback(ShellReadyCallback callback) { shellReadyCallbacks_.push_back(std::move(callback)); }

  // Capture generations ------------------------------------------------------------------------
  void resetCaptureSession(const Uuid& generationID, bool rawFallback);
  void setCaptureReadyCompletion(CaptureLoadCompletion completion) { captureReadyCompletion_ = std::move(completion); }
  void scheduleCaptureReadyTimeout(const Uuid& generationID, double seconds);
  void completeCaptureLoad();
  void failCaptureLoad(EditorCaptureLoadError error);
  void setActiveCaptureTrace(std::shared_ptr<EditorPerformanceTrace> trace) { activeCaptureTrace_ = std::move(trace); }
  // Ends the page shell route for the current generation (legacy fallback, recovery).
  void clearActiveCaptureGeneration() { activeCaptureGenerationID_.reset(); }

  // Legacy document route ----------------------------------------------------------------------
  void setLegacyDocumentGeneration(std::optional<Uuid> id) { legacyDocumentGenerationID_ = id; }
  void setLegacyReadyCompletion(const Uuid& generationID, std::function<void(const Uuid&)> completion);
  void setLegacyOCRDocumentGeneration(std::optional<Uuid> id) { legacyOCRDocumentGenerationID_ = id; }

  // Output revisions ---------------------------------------------------------------------------
  std::uint64_t beginOutputRevision();
  void markOutputRevisionFailed(std::uint64_t revision, const std::optional<std::string>& error);
  void acceptRenderedRevision(std::uint64_t revision);
  // Requests a new revision with a page call built for it (updateStyle, updateOCR and the like);
  // a call that cannot be built (empty text) or evaluated marks the revision failed.
  std::uint64_t dispatchRevision(const std::function<std::string(std::uint64_t revision)>& buildCall,
                                 std::function<void(bool ok)> done = {});
  void scheduleDebouncedOutputUpdate();
  void commitDebouncedOutputUpdate();
  void refreshAuthoritativeOutputIfPossible();
  void updateOutput();
  bool retryFailedRevisionIfPossible();
  void pruneRevisionBookkeeping();
  void pruneInputArtifacts(const std::vector<std::filesystem::path>& keep);

  // Automatic redaction ------------------------------------------------------------------------
  void setAutoRedactEnabled(bool enabled) { autoRedactEnabled_ = enabled; }
  // Recognised text went to the page with this revision.
  void noteRecognizedTextDelivered(std::uint64_t revision);
  // That delivery could not be serialised (no error) or evaluated.
  void noteRecognizedTextDeliveryFailed(std::uint64_t revision, const std::optional<std::string>& error);
  void noteTextRecognitionFailed();
  // Legacy route: recognition found nothing to show and redaction is off.
  void noteLegacyRecognitionFinishedWithoutRectangles();
  void setActiveTextProcessingRequestID(std::optional<Uuid> id) { activeTextProcessingRequestID_ = id; }
  void setAutomaticRedactionRevision(std::optional<std::uint64_t> revision) { automaticRedactionRevision_ = revision; }

  // Barriers of restoration and document flush --------------------------------------------------
  void setPendingRestoration(EditorRenderBarrier barrier, std::function<void()> completion);
  void setPendingDocumentFlush(EditorRenderBarrier barrier, std::function<void()> completion);
  void clearPendingDocumentFlush();
  void setCachedDocumentState(std::optional<EditorDocumentState> state) { cachedDocumentState_ = std::move(state); }
  void raiseLatestDocumentSerial(std::uint64_t serial);
  void setLatestDocumentSerial(std::uint64_t serial) { latestDocumentSerial_ = serial; }
  void recordRevisionSerial(std::uint64_t revision, std::uint64_t serial) { outputRevisionDocumentSerials_[revision] = serial; }
  void addOwnedEditorInputArtifact(const std::filesystem::path& file) { ownedEditorInputArtifacts_.insert(file); }
  void setDraggedAuthoritativeOutput(std::optional<AuthoritativeEditorOutput> output) {
    draggedAuthoritativeOutput_ = std::move(output);
  }

  // Tear-down ----------------------------------------------------------------------------------
  // For an editor discarded without being shown; does nothing the second time.
  void tearDownEditorSession();
  // After the window closed and the history entry was stored.
  void tearDownAfterWindowClose();
  void markDisappeared() { disappeared_ = true; }

  // Page events --------------------------------------------------------------------------------
  void onWebViewUserEvents(const std::string& name, const std::optional<nlohmann::json>& payload) override;

  // State --------------------------------------------------------------------------------------
  ExportWaiters& exportWaiters() { return *exportWaiters_; }
  EditorPageView& page() { return page_; }
  MainQueue& mainQueue() { return mainQueue_; }
  EditorNotifier& notifier() { return notifier_; }
  bool isMainThread() const { return std::this_thread::get_id() == mainThread_; }
  WeakGuard& guard() { return guard_; }

  EditorImage readyOutputImage() const;
  bool shellReady() const { return shellReady_; }
  const std::optional<Uuid>& shellLoadGenerationID() const { return shellLoadGenerationID_; }
  std::size_t pendingShellReadyCallbackCount() const { return shellReadyCallbacks_.size(); }
  const std::optional<Uuid>& activeCaptureGenerationID() const { return activeCaptureGenerationID_; }
  bool captureLoadPending() const { return static_cast<bool>(captureReadyCompletion_); }
  bool captureReadyTimeoutPending() const { return captureReadyTimeout_.pending(); }
  std::uint64_t latestRequestedOutputRevision() const { return latestRequestedOutputRevision_; }
  std::uint64_t latestReadyOutputRevision() const { return latestReadyOutputRevision_; }
  std::optional<std::uint64_t> failedOutputRevision() const { return failedOutputRevision_; }
  std::optional<std::uint64_t> automaticRedactionRevision() const { return automaticRedactionRevision_; }
  AutomaticRedactionState automaticRedactionState() const { return automaticRedactionState_; }
  bool autoRedactEnabled() const { return autoRedactEnabled_; }
  std::uint64_t latestDocumentSerial() const { return latestDocumentSerial_; }
  std::uint64_t latestReadyDocumentSerial() const { return latestReadyDocumentSerial_; }
  const std::map<std::uint64_t, std::uint64_t>& outputRevisionDocumentSerials() const {
    return outputRevisionDocumentSerials_;
  }
  std::optional<std::uint64_t> serialForRevision(std::uint64_t revision) const;
  const std::map<std::uint64_t, EditorRenderContextSnapshot>& renderContextsByRevision() const {
    return renderContextsByRevision_;
  }
  const std::optional<EditorDocumentState>& cachedDocumentState() const { return cachedDocumentState_; }
  EditorImage lastOutputImage() const { return lastOutputImage_; }
  std::optional<std::uint64_t> lastOutputRevision() const { return lastOutputRevision_; }
  const std::optional<AuthoritativeEditorOutput>& authoritativeEditorOutput() const { return authoritativeEditorOutput_; }
  const std::optional<AuthoritativeEditorOutput>& draggedAuthoritativeOutput() const { return draggedAuthoritativeOutput_; }
  const std::optional<EditorRenderBarrier>& pendingRestorationBarrier() const { return pendingRestorationBarrier_; }
  const std::optional<EditorRenderBarrier>& pendingDocumentFlushBarrier() const { return pendingDocumentFlushBarrier_; }
  bool rawFallbackInProgress() const { return rawFallbackInProgress_; }
  bool debouncePending() const { return debounceTimer_.pending(); }
  bool disappeared() const { return disappeared_; }
  bool webViewMouseDown() const { return webViewMouseDown_; }
  const std::string& currentEditorMode() const { return currentEditorMode_; }
  const std::optional<AnnotationSelection>& selection() const { return selection_; }
  const std::set<std::filesystem::path>& ownedEditorInputArtifacts() const { return ownedEditorInputArtifacts_; }
  const std::optional<Uuid>& activeTextProcessingRequestID() const { return activeTextProcessingRequestID_; }
  const std::optional<Uuid>& legacyOCRDocumentGenerationID() const { return legacyOCRDocumentGenerationID_; }

 private:
  void handleCaptureReady(const nlohmann::json& payload);
  void handleRenderReady(const nlohmann::json& payload);
  void handleWindowLoad(const nlohmann::json& payload);
  void handleDocumentStateSnapshot(const nlohmann::json& payload);
  void handleAnnotationSelected(const nlohmann::json& payload);
  void clearSelection() { selection_.reset(); }
  void markTrace(const char* event);
  void failRevisionDispatch(std::uint64_t revision, const std::optional<std::string>& error);
  void drainExportWaiters();
  void tearDownCommon(bool cancelSnapshots);
  bool isCurrentPair(std::uint64_t revision, std::uint64_t serial) const;
  void finishAuthoritativeRefresh(const Uuid& generationID, std::uint64_t revision, std::uint64_t serial,
                                  EditorImage image);
  void takeAuthoritativeOutput(const Uuid& generationID, std::uint64_t revision, std::uint64_t serial,
                               EditorImage image);

  MainQueue& mainQueue_;
  EditorPageView& page_;
  CaptureImageSources& captureImageSources_;
  EditorNotifier& notifier_;
  EditorSessionHost& host_;
  const std::filesystem::path pageResourceDirectory_;
  const std::thread::id mainThread_;

  bool shellReady_ = false;
  std::vector<ShellReadyCallback> shellReadyCallbacks_;
  std::optional<Uuid> shellLoadGenerationID_;
  TimerHandle shellReadyTimeout_;

  std::optional<Uuid> activeCaptureGenerationID_;
  std::shared_ptr<EditorPerformanceTrace> activeCaptureTrace_;
  CaptureLoadCompletion captureReadyCompletion_;
  TimerHandle captureReadyTimeout_;

  std::function<void(const Uuid&)> legacyReadyCompletion_;
  std::optional<Uuid> legacyReadyGenerationID_;
  std::optional<Uuid> legacyDocumentGenerationID_;
  std::optional<Uuid> legacyOCRDocumentGenerationID_;

  std::uint64_t latestRequestedOutputRevision_ = 0;
  std::uint64_t latestReadyOutputRevision_ = 0;
  std::optional<std::uint64_t> failedOutputRevision_;
  std::optional<std::uint64_t> automaticRedactionRevision_;
  AutomaticRedactionState automaticRedactionState_ = AutomaticRedactionState::idle;
  bool autoRedactEnabled_ = false;
  std::uint64_t latestDocumentSerial_ = 0;
  std::uint64_t latestReadyDocumentSerial_ = 0;
  std::map<std::uint64_t, std::uint64_t> outputRevisionDocumentSerials_;
  std::map<std::uint64_t, EditorRenderContextSnapshot> renderContextsByRevision_;

  std::optional<EditorDocumentState> cachedDocumentState_;
  EditorImage lastOutputImage_;
  std::optional<std::uint64_t> lastOutputRevision_;
  std::optional<AuthoritativeEditorOutput> authoritativeEditorOutput_;
  std::optional<AuthoritativeEditorOutput> draggedAuthoritativeOutput_;

  std::optional<EditorRenderBarrier> pendingRestorationBarrier_;
  std::function<void()> pendingRestorationCompletion_;
  std::optional<EditorRenderBarrier> pendingDocumentFlushBarrier_;
  std::function<void()> pendingDocumentFlushCompletion_;
  bool rawFallbackInProgress_ = false;

  TimerHandle debounceTimer_;
  bool disappeared_ = false;
  bool webViewMouseDown_ = false;
  std::string currentEditorMode_ = "free";
  std::optional<AnnotationSelection> selection_;
  std::set<std::filesystem::path> ownedEditorInputArtifacts_;
  std::optional<Uuid> activeTextProcessingRequestID_;

  std::unique_ptr<ExportWaiters> exportWaiters_;
  WeakGuard guard_;
};

}  // namespace pictova
