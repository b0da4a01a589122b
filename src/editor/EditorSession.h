#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "editor/AuthoritativeOutputTracker.h"
#include "editor/AutomaticRedaction.h"
#include "editor/CaptureImageSources.h"
#include "editor/EditorInputArtifacts.h"
#include "editor/EditorNotifier.h"
#include "editor/EditorPageEventRouter.h"
#include "editor/EditorPageEventTarget.h"
#include "editor/EditorPageView.h"
#include "editor/EditorSessionHost.h"
#include "editor/EditorSessionTypes.h"
#include "editor/EditorShellLoader.h"
#include "foundation/EditorPerformanceTrace.h"
#include "foundation/MainQueue.h"
#include "foundation/Uuid.h"
#include "foundation/WeakGuard.h"

namespace pictova {

class ExportWaiters;

// The editor's bookkeeping of what its page shows: capture generations and their loads, the
// legacy document route, restoration and document flush, automatic redaction and the waiting
// exports, put together from focused parts (the shell loader, the authoritative-output tracker,
// the page-event router). Its state changes only through operations named for what happened, so
// that a page reply, timer or caller for an older generation, revision or serial cannot undo a
// newer one. Main thread only.
class EditorSession final : public EditorPageViewDelegate,
                            private EditorPageEventTarget,
                            private AuthoritativeOutputTracker::Context {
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
  using ShellReadyCallback = EditorShellLoader::ReadyCallback;
  // No error means the capture (or legacy document) is shown.
  using CaptureLoadCompletion = std::function<void(std::optional<EditorCaptureLoadError>)>;
  // True when a fresh document state was obtained (and, when asked, rendered).
  using FlushCompletion = std::function<void(bool)>;

  static constexpr double kDebounceShellSeconds = 0.2;
  static constexpr double kDebounceLegacySeconds = 0.75;
  static constexpr double kRestorationTimeoutSeconds = 2.0;
  static constexpr double kFlushDeadlineSeconds = 1.0;
  // A page that started again by itself gets this long to show the reloaded capture.
  static constexpr double kReinitializedLoadSeconds = 5.0;
  static constexpr const char* kTipText = EditorPageEventRouter::kTipText;
  static constexpr const char* kRenderingText = "Rendering…";

  explicit EditorSession(Dependencies dependencies);
  ~EditorSession() override;
  EditorSession(const EditorSession&) = delete;
  EditorSession& operator=(const EditorSession&) = delete;

  // Page shell ---------------------------------------------------------------------------------
  void loadEditorShell(double timeout, bool skipTimeout, ShellReadyCallback completion = {});
  void addShellReadyCallback(ShellReadyCallback callback) { shell_.addShellReadyCallback(std::move(callback)); }

  // Capture generations ------------------------------------------------------------------------
  // Loading a capture into the shell: a new generation, the load's completion and time limit.
  // A load still pending is superseded without an answer.
  void beginCaptureLoad(const Uuid& generationID, double timeoutSeconds, CaptureLoadCompletion completion);
  // A new generation that keeps the pending load (the raw fallback of a failed restoration).
  void resetCaptureSession(const Uuid& generationID, bool rawFallback);
  void scheduleCaptureReadyTimeout(const Uuid& generationID, double seconds);
  // Fails the pending load while the generation is the active one.
  void failCaptureLoad(const Uuid& generationID, EditorCaptureLoadError error);
  void setActiveCaptureTrace(std::shared_ptr<EditorPerformanceTrace> trace) { activeCaptureTrace_ = std::move(trace); }
  // The page shell route of this generation ends (legacy fallback, recovery); false, and nothing
  // changes, when another generation is the active one.
  bool endPageShellRoute(const Uuid& generationID);

  // Legacy document route ----------------------------------------------------------------------
  // A legacy document load: the shell route ends, the output bookkeeping starts over, and the
  // completion hears the document's "windowload", or timedOut. Returns the load's identifier.
  Uuid beginLegacyLoad(double timeoutSeconds, CaptureLoadCompletion completion);
  // The identifier a (re)built legacy document names in its "windowload": the text-recognition
  // document's, else the pending load's, else a new one; remembered as the document's.
  Uuid legacyDocumentGenerationForReload();

  // Output revisions ---------------------------------------------------------------------------
  std::uint64_t beginOutputRevision();
  void markOutputRevisionFailed(std::uint64_t revision, const std::optional<std::string>& error);
  // Requests a new revision with a page call built for it (updateStyle and the like); a call
  // that cannot be built (empty text) or evaluated marks the revision failed.
  std::uint64_t dispatchRevision(const std::function<std::string(std::uint64_t revision)>& buildCall,
                                 std::function<void(bool ok)> done = {});
  void scheduleDebouncedOutputUpdate();
  void commitDebouncedOutputUpdate();
  void refreshAuthoritativeOutputIfPossible() { output_.refreshAuthoritativeOutputIfPossible(); }
  void updateOutput();
  bool retryFailedRevisionIfPossible();
  void pruneRevisionBookkeeping() { output_.pruneRevisionBookkeeping(); }
  EditorImage readyOutputImage() const { return output_.readyOutputImage(); }

  // Restoration, flush, history ----------------------------------------------------------------
  // Puts a saved document into the page right after its "captureReady" (the capture load still
  // pending, no restoration under way); the load completes once the page painted it, after
  // restored() ran. A page error or 2 seconds without the render fall back to the raw capture
  // through the host. False, and nothing changes, when the state cannot start.
  bool beginRestoration(const Uuid& generationID, const EditorDocumentState& state, std::function<void()> restored);
  // Reads the page's document (and, when asked, waits until exactly it is painted), within 1
  // second. The completion runs once, on the main thread.
  void flushDocumentState(bool requireRenderedPair, FlushCompletion completion);
  // Close finalization: the history records the authoritative pair when it belongs to the
  // active generation (returned); otherwise no document.
  std::optional<AuthoritativeEditorOutput> settleHistoryOnAuthoritativeOutput();
  // A drag starts: the image to drag, or none (with the "Rendering…" bezel) while the page has
  // changes without a matching image.
  EditorImage dragOutputImage();
  // The drag ended; when copied, the history records the dragged pair (returned) or nothing.
  std::optional<AuthoritativeEditorOutput> dragEnded(bool copied);

  // Automatic redaction and text recognition ---------------------------------------------------
  void setAutoRedactEnabled(bool enabled) { redaction_.setEnabled(enabled); }
  // A new recognition request replaces the running one.
  Uuid beginTextProcessingRequest();
  // The request is the newest and, when made for a generation, that generation is still shown.
  bool isCurrentTextProcessingRequest(const Uuid& requestID, const std::optional<Uuid>& generationID) const;
  // Sends recognised text to the generation's page: buildCall gets the new revision and returns
  // the page call, or none when it cannot be built.
  void deliverRecognizedText(const Uuid& generationID,
                             const std::function<std::optional<std::string>(std::uint64_t revision)>& buildCall);
  // Recognition failed for the request's generation (absent: the legacy route).
  void textRecognitionFailed(const std::optional<Uuid>& generationID);
  void legacyRecognitionFoundNothing();
  // The legacy document is to be rebuilt with the rectangles; returns the identifier it carries.
  Uuid beginLegacyOCRDocument();
  void redactionRulesChanged();

  // Editor input artifacts ---------------------------------------------------------------------
  void adoptEditorInputArtifact(const std::filesystem::path& file) { inputArtifacts_.adopt(file); }
  void discardEditorInputArtifact(const std::filesystem::path& file) { inputArtifacts_.discard(file); }
  // Someone else (a history entry) owns the file now: forgotten, not deleted.
  void releaseEditorInputArtifact(const std::filesystem::path& file) { inputArtifacts_.release(file); }
  void deleteEditorInputArtifacts() { inputArtifacts_.deleteAll(); }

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

  const EditorShellLoader& shell() const { return shell_; }
  const AuthoritativeOutputTracker& output() const { return output_; }
  const AutomaticRedaction& automaticRedaction() const { return redaction_; }
  const EditorPageEventRouter& pageEvents() const { return router_; }
  EditorPageEventRouter& pageEvents() { return router_; }
  const EditorInputArtifacts& inputArtifacts() const { return inputArtifacts_; }

  bool shellReady() const { return shell_.shellReady(); }
  const std::optional<Uuid>& activeCaptureGenerationID() const override { return activeCaptureGenerationID_; }
  bool captureLoadPending() const { return static_cast<bool>(captureReadyCompletion_); }
  bool rawFallbackInProgress() const { return rawFallbackInProgress_; }
  bool disappeared() const override { return disappeared_; }
  bool debouncePending() const { return debounceTimer_.pending(); }
  std::uint64_t latestRequestedOutputRevision() const { return output_.latestRequestedOutputRevision(); }
  std::uint64_t latestReadyOutputRevision() const { return output_.latestReadyOutputRevision(); }
  std::optional<std::uint64_t> failedOutputRevision() const { return output_.failedOutputRevision(); }
  std::uint64_t latestDocumentSerial() const { return output_.latestDocumentSerial(); }
  std::uint64_t latestReadyDocumentSerial() const { return output_.latestReadyDocumentSerial(); }
  std::optional<std::uint64_t> serialForRevision(std::uint64_t revision) const {
    return output_.serialForRevision(revision);
  }
  const std::optional<EditorDocumentState>& cachedDocumentState() const { return output_.cachedDocumentState(); }
  AutomaticRedactionState automaticRedactionState() const { return redaction_.state(); }
  bool autoRedactEnabled() const { return redaction_.enabled(); }
  const std::optional<EditorRenderBarrier>& pendingRestorationBarrier() const { return pendingRestorationBarrier_; }
  const std::optional<EditorRenderBarrier>& pendingDocumentFlushBarrier() const { return pendingDocumentFlushBarrier_; }
  const std::optional<Uuid>& activeTextProcessingRequestID() const { return activeTextProcessingRequestID_; }

 private:
  // EditorPageEventTarget
  void editorReady(const std::optional<Uuid>& shellGenerationID) override;
  void webImageDecoded(const std::optional<Uuid>& generationID) override;
  void captureReady(const Uuid& generationID, std::uint64_t revision, std::uint64_t serial) override;
  void captureFailed(const std::optional<Uuid>& generationID) override;
  void renderReady(const Uuid& generationID, std::uint64_t revision, std::optional<std::uint64_t> serial) override;
  void restorationFailed(const Uuid& generationID, std::uint64_t revision) override;
  void outputChanged(const std::optional<Uuid>& generationID, std::uint64_t serial) override;
  void documentChanged(const std::optional<Uuid>& generationID, std::uint64_t serial) override;
  void documentStateSnapshot(const nlohmann::json& payload) override;
  void outputReady(const std::optional<Uuid>& generationID) override;
  void windowLoaded(const Uuid& documentGenerationID) override;
  void pageInteractionEnded() override { refreshAuthoritativeOutputIfPossible(); }

  // AuthoritativeOutputTracker::Context
  bool outputRefreshHeld() const override { return captureLoadPending() || router_.holdsOutput(); }
  bool automaticRedactionProcessing() const override { return redaction_.isProcessing(); }
  std::vector<std::uint64_t> revisionsInUse() const override;

  void pageReinitialized();
  void completeCaptureLoad();
  void acceptRenderedRevision(std::uint64_t revision);
  void clearRenderBarriers();
  void markTrace(const char* event);
  void drainExportWaiters();
  void documentFlushRead(const Uuid& generationID, bool requireRenderedPair, const ScriptResult& reply,
                         const std::function<void(bool)>& finish);
  void documentFlushDeadlinePassed(const Uuid& generationID);
  void tearDownCommon(bool cancelSnapshots);

  MainQueue& mainQueue_;
  EditorPageView& page_;
  CaptureImageSources& captureImageSources_;
  EditorNotifier& notifier_;
  EditorSessionHost& host_;
  const std::thread::id mainThread_;

  EditorShellLoader shell_;
  EditorInputArtifacts inputArtifacts_;
  AuthoritativeOutputTracker output_;
  AutomaticRedaction redaction_;
  EditorPageEventRouter router_;

  std::optional<Uuid> activeCaptureGenerationID_;
  std::shared_ptr<EditorPerformanceTrace> activeCaptureTrace_;
  CaptureLoadCompletion captureReadyCompletion_;
  TimerHandle captureReadyTimeout_;
  bool captureShown_ = false;  // the active generation's "captureReady" arrived
  bool rawFallbackInProgress_ = false;

  CaptureLoadCompletion legacyReadyCompletion_;
  std::optional<Uuid> legacyReadyGenerationID_;
  std::optional<Uuid> legacyDocumentGenerationID_;
  TimerHandle legacyReadyTimeout_;

  std::optional<EditorRenderBarrier> pendingRestorationBarrier_;
  std::function<void()> pendingRestorationCompletion_;
  std::optional<EditorRenderBarrier> pendingDocumentFlushBarrier_;
  std::function<void()> pendingDocumentFlushCompletion_;
  std::map<std::uint64_t, TimerHandle> documentFlushDeadlines_;
  std::uint64_t nextDocumentFlushID_ = 0;

  TimerHandle debounceTimer_;
  bool disappeared_ = false;
  std::optional<Uuid> activeTextProcessingRequestID_;

  std::unique_ptr<ExportWaiters> exportWaiters_;
  WeakGuard guard_;  // last: invalidated first
};

}  // namespace pictova
