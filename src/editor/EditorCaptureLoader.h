#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "editor/EditorDocumentState.h"
#include "editor/EditorSessionTypes.h"
#include "editor/EditorStyleRefresh.h"
#include "editor/ReopenHistory.h"
#include "foundation/EditorPerformanceTrace.h"
#include "foundation/Uuid.h"
#include "foundation/WeakGuard.h"
#include "image/PreparedCaptureImage.h"

namespace pictova {

class CaptureImageSources;
class EditorNotifier;
class EditorRenderSettings;
class EditorSession;
class EditorStyleRefresh;
class EditorWindowSizing;
class MainQueue;
class SettingsStore;
class WorkerPool;
struct EditorImageState;

// What loading needs of the rest of the editor. Main thread.
class EditorCaptureLoaderHost {
 public:
  virtual ~EditorCaptureLoaderHost() = default;
  // The window is on screen and not transparent.
  virtual bool editorVisible() const = 0;
  virtual void zoomToFitWithoutScaleUp() = 0;
  // A new image became the editor's: its file name and window title follow.
  virtual void currentImageLoaded() = 0;
  // Forgets the recognised text of the previous image.
  virtual void clearTextState() = 0;
  virtual RecognizedTextRects recognizedText() const = 0;
  // Recognises the text of the current image for the legacy page; done runs once.
  virtual void processLegacyText(std::function<void()> done) = 0;
  // A reopened screenshot's look (the render settings' JSON form) goes back into the controls
  // and the image state.
  virtual void applyReopenRenderSettings(const nlohmann::json& renderSettings) { (void)renderSettings; }
};

// How long each step of a load may take before it counts as failed, in seconds.
struct EditorLoadTimeouts {
  double captureLoad = 5.0;      // a capture load, a page re-initialisation, a recovery's load
  double loadCaptureSent = 1.5;  // from loadCapture sent to the page's "captureReady"
  double shellReload = 3.0;      // the page shell loaded again during a recovery
  double legacyLoad = 8.0;       // a legacy document, also in a recovery
};

// A capture to load: its file, the prepared image when preparation already ran, its trace.
struct EditorCaptureLoadRequest {
  std::filesystem::path file;
  std::optional<PreparedCaptureImage> prepared;
  std::shared_ptr<EditorPerformanceTrace> trace;
};

// Moves the current image into the editor page and keeps it there: the capture load into the
// page shell (the image served through the capture scheme, the loadCapture payload), the legacy
// document route, re-initialisation after the image changed, and recovery of a page whose web
// process died or that stopped answering. Main thread only; completions run once.
class EditorCaptureLoader {
 public:
  using Completion = std::function<void(std::optional<EditorCaptureLoadError>)>;

  static constexpr const char* kRecoveryFailedText = "Unable to refresh the editor. Please capture again.";

  struct Dependencies {
    MainQueue& mainQueue;
    WorkerPool& workers;
    EditorSession& session;
    CaptureImageSources& captureImageSources;
    EditorImageState& image;
    EditorRenderSettings& settings;
    SettingsStore& store;
    EditorWindowSizing& sizing;
    EditorStyleRefresh& styleRefresh;
    EditorNotifier& notifier;
    EditorCaptureLoaderHost& host;
    EditorLoadTimeouts timeouts{};
  };

  explicit EditorCaptureLoader(Dependencies dependencies);
  ~EditorCaptureLoader();
  EditorCaptureLoader(const EditorCaptureLoader&) = delete;
  EditorCaptureLoader& operator=(const EditorCaptureLoader&) = delete;

  // The fast route: into the ready page shell. Without a prepared image it is prepared first.
  void loadCapture(EditorCaptureLoadRequest request, Completion completion);
  // The legacy route: decodes the file here and loads a generated document with it.
  void loadLegacy(const std::filesystem::path& file, Completion completion);
  // Shows the current image again (after it changed): a new generation in the shell, else a new
  // legacy document. completion may be empty.
  void initCurrentImage(std::function<void()> completion);
  // The current image's PNG as base64: the capture file as it is when the image is unchanged.
  std::optional<std::string> base64EncodedCurrentImage() const;

  // The page failed under a visible editor: reload the shell and show the image (with the chosen
  // output's annotations) again, else fall back to a legacy document.
  void recoverVisibleEditor(EditorCaptureLoadError after, std::optional<AuthoritativeEditorOutput> preferredOutput,
                            std::function<void()> completion);
  void finishVisibleEditorRecovery(std::function<void()> completion);
  // The web process ended: a pending load fails, a shown image comes back, an idle editor gets
  // its page shell again.
  void webContentTerminated();

  // Session host hooks.
  bool restorePendingDocumentStateIfNeeded(const Uuid& generationID);
  void fallbackToRawAfterRestorationFailure();
  void pageReinitialized();

  void setPendingRestorationState(std::optional<EditorDocumentState> state) { pendingRestorationState_ = std::move(state); }
  // The history entry the next capture load reopens: its look, its input and its annotations.
  void setPendingReopenEntry(std::optional<ReopenEditorEntry> entry) { pendingReopenEntry_ = std::move(entry); }
  const std::optional<ReopenEditorEntry>& pendingReopenEntry() const { return pendingReopenEntry_; }
  bool isRecoveringVisibleEditor() const { return isRecoveringVisibleEditor_; }
  const std::optional<std::filesystem::path>& rawFileURL() const { return rawFileURL_; }

 private:
  void applyPrepared(const std::filesystem::path& file, const PreparedCaptureImage& prepared);
  void continueCaptureLoad(const Uuid& generationID);
  void startImageTransport(const Uuid& generationID);
  void sendLoadCapture(const Uuid& generationID);
  // A new generation for the current image in the shell; failed runs when it cannot be shown.
  void startGeneration(Completion done);
  void useOriginalImage();
  void prepareSettingsAndSize();
  // The reopened entry's saved input becomes the current image, or the plain capture when the
  // saved input cannot be used any more.
  void resolveReopenInput();
  void fallbackToRawReopenInput();
  // The pending entry becomes the plain capture with its look; its unusable smart-wrap file goes.
  void makePendingReopenRaw();

  Dependencies d_;
  std::optional<std::filesystem::path> rawFileURL_;
  std::shared_ptr<EditorPerformanceTrace> activeTrace_;
  std::optional<EditorDocumentState> pendingRestorationState_;
  std::optional<ReopenEditorEntry> pendingReopenEntry_;
  bool isRecoveringVisibleEditor_ = false;
  WeakGuard guard_;  // last: invalidated first
};

}  // namespace pictova
