#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <set>

#include "app/EditorAcquirer.h"
#include "app/EditorAcquisitionPath.h"
#include "app/EditorController.h"
#include "app/EditorRegistry.h"
#include "capture/CaptureArtifact.h"
#include "editor/ReopenHistory.h"
#include "foundation/MainQueue.h"
#include "foundation/WeakGuard.h"
#include "image/PreparedCaptureImage.h"

namespace pictova {

class AlertPresenter;
class ApplicationWindows;
class CopyWorkflowGate;
class EditorWindowProvider;
class RawBackup;
class ReopenHistoryStore;
class SettingsStore;
class UserNotifier;

// The way from a capture request (or an opened image) to an open editor, or to a copied image:
// starts the capture, keeps the program's windows out of the way while the user selects, obtains
// an editor and the prepared image at the same time, loads the capture into the editor and shows
// it; falls back to the slower legacy load, and as a last resort tells the user it cannot open
// the editor. Main thread only.
class Editor {
 public:
  using CaptureCompletion = std::function<void(std::optional<CaptureArtifact>)>;
  // Starts one capture: willStart gets its id before any overlay shows; the completion runs once.
  using CaptureStarter =
      std::function<void(bool onlyWindow, std::function<void(const Uuid&)> willStart, CaptureCompletion completion)>;

  struct Dependencies {
    MainQueue& queue;
    SettingsStore& settings;
    EditorWindowProvider& provider;
    CopyWorkflowGate& copyGate;
    RawBackup& rawBackup;
    ApplicationWindows& windows;
    UserNotifier& notifier;
    CaptureStarter capture;
    EditorAcquirer::ImagePreparer prepareImage;
    // Makes an editor for the legacy load, which does not wait for the page's shell.
    EditorControllerFactory legacyFactory;
    // The screenshots closed last, and where "nothing to reopen" is said; either may be none.
    ReopenHistoryStore* reopenHistory = nullptr;
    AlertPresenter* alerts = nullptr;
  };

  explicit Editor(Dependencies dependencies);
  ~Editor();
  Editor(const Editor&) = delete;
  Editor& operator=(const Editor&) = delete;

  // Captures, then opens the editor, or with shouldCopy copies the finished image without showing
  // it. Returns at once.
  void activate(bool shouldCopyToClipboard, bool onlyWindow);
  // Opens an image that is already a file (an opened file, the clipboard): the same acquisition
  // and presentation as a capture.
  void openArtifact(const CaptureArtifact& artifact);
  // Opens the screenshot closed last again, with its look and its annotations; an alert says so
  // when there is none (not within a second of a reopen, when the user pressed twice).
  void reopenLastClosed();

  // The editor whose window has the focus, if any.
  std::shared_ptr<EditorController> currentEditor() const { return registry_.current(); }
  EditorRegistry& registry() { return registry_; }
  // Closes every editor, shown or still loading (at quit).
  void closeAll();

 private:
  using Presented = std::function<void(bool shown)>;
  using WorkflowCompletion = std::function<void()>;
  using ReopenEntry = std::optional<ReopenEditorEntry>;

  void captureCompleted(std::optional<CaptureArtifact> artifact, const std::optional<Uuid>& captureID, bool windowsHidden,
                        const std::optional<Uuid>& copyWorkflowID);
  void presentCaptureForEditing(std::shared_ptr<EditorController> controller, EditorAcquisitionPath path,
                                std::optional<PreparedCaptureImage> image, const CaptureArtifact& artifact,
                                const ReopenEntry& reopenEntry = std::nullopt);
  void openEditor(std::shared_ptr<EditorController> controller, const CaptureArtifact& artifact, Presented presented);
  void openLegacyEditorNow(const CaptureArtifact& artifact, bool copyOnly, WorkflowCompletion copyWorkflowCompletion,
                           const ReopenEntry& reopenEntry = std::nullopt);
  // What a reopen does once its editor was shown (the entry leaves the history) or could not be
  // (the entry goes back in line).
  Presented reopenCompletion(const ReopenEntry& reopenEntry, std::weak_ptr<EditorController> controller);
  void createScreenshotAndCopyToClipBoard(const CaptureArtifact& artifact, WorkflowCompletion completion);
  void copyWithEditor(std::shared_ptr<EditorController> controller, EditorAcquisitionPath path,
                      std::optional<PreparedCaptureImage> image, const CaptureArtifact& artifact,
                      WorkflowCompletion completion);
  void exportToClipboard(std::shared_ptr<EditorController> controller, const CaptureArtifact& artifact, bool legacy,
                         WorkflowCompletion completion);

  // Runs action now, or once the selection overlay on screen has gone.
  void whenNoOverlay(std::function<void()> action);
  // Editors in flight are held here until they are presented, given up or have exported.
  void hold(const std::shared_ptr<EditorController>& controller);
  void release(const std::shared_ptr<EditorController>& controller);
  void discard(const std::shared_ptr<EditorController>& controller);

  Dependencies d_;
  EditorAcquirer acquirer_;
  EditorRegistry registry_;
  std::set<std::shared_ptr<EditorController>> inFlight_;
  std::optional<std::chrono::steady_clock::time_point> lastPresentedReopen_;
  WeakGuard guard_;  // last: invalidated first
};

}  // namespace pictova
