/*
 * Takes a capture from the shortcut to an editor window or the clipboard, and reopens closed
 * screenshots. An acquirer supplies an editor and a prepared image; the editor loads invisibly and
 * is then shown or told to copy. If that way fails, a legacy editor loads the artifact instead.
 * Steps that would disturb a running selection wait in the provider's overlay queue. Until an
 * editor is shown or discarded, inFlight_ keeps it alive, and each path has to settle the capture
 * session, the trace, the copy gate and the history entry.
 */
#include "app/Editor.h"

#include "app/ApplicationWindows.h"
#include "app/CopyWorkflowGate.h"
#include "app/EditorWindowProvider.h"
#include "app/RawBackup.h"
#include "capture/UserNotifier.h"
#include "editor/AlertPresenter.h"
#include "foundation/PrivateFolder.h"
#include "foundation/Log.h"
#include "foundation/SettingsStore.h"

namespace pictova {
namespace {

constexpr const char* kUnableToOpen = "Unable to open the screenshot editor.";

// An artifact may come without a trace, so these three helpers do nothing in that case.
void traceMetadata(const CaptureArtifact& artifact, const std::string& key, const std::string& value) {
  if (artifact.trace) artifact.trace->setMetadata(key, value);
}
void traceEvent(const CaptureArtifact& artifact, const std::string& name) {
  if (artifact.trace) artifact.trace->recordEvent(name);
}
void traceFinish(const CaptureArtifact& artifact) {
  if (artifact.trace) artifact.trace->finish();
}

bool isRedactionError(EditorExportError error) {
  return error == EditorExportError::automaticRedactionFailed || error == EditorExportError::automaticRedactionTimedOut;
}

}  // namespace

// The acquirer and the registry take their references from d_, not from the parameter, which has
// been moved from by then.
Editor::Editor(Dependencies dependencies)
    : d_(std::move(dependencies)),
      acquirer_(d_.queue, d_.provider, d_.prepareImage),
      registry_(d_.queue) {}

Editor::~Editor() {
  // The guard goes first, so callbacks set off by closing the editors cannot come back into a
  // half-destroyed object.
  guard_.invalidate();
  closeAll();
}

void Editor::closeAll() {
  // The set is emptied before the loop. release, called by discard, then finds nothing to erase
  // and posts nothing, while the local copy keeps the controllers alive until the end.
  auto inFlight = std::exchange(inFlight_, {});
  for (const auto& controller : inFlight) discard(controller);
  registry_.closeAll();
}

// Keeps the editor alive while it loads or exports, since the load and export callbacks hold only
// weak pointers. A null controller is ignored.
void Editor::hold(const std::shared_ptr<EditorController>& controller) {
  if (controller) inFlight_.insert(controller);
}

// Does nothing for null or for a controller that is not held, so callers need not check either.
void Editor::release(const std::shared_ptr<EditorController>& controller) {
  if (!controller || !inFlight_.count(controller)) return;
  // Let go on a later turn: this may run inside one of the controller's own completions.
  d_.queue.post(guard_.wrap([this, controller] { inFlight_.erase(controller); }));
}

// Gives up an editor at any stage. The teardown comes before the window is closed, and the hold
// goes last so the controller survives both calls.
void Editor::discard(const std::shared_ptr<EditorController>& controller) {
  if (!controller) return;
  controller->tearDown();
  controller->closeEditor();
  release(controller);
}

// Runs the action at once when nothing is being selected. Otherwise it is queued under the guard,
// so it is dropped if the Editor goes first.
void Editor::whenNoOverlay(std::function<void()> action) {
  if (d_.provider.hasActiveOverlay()) {
    d_.provider.enqueueForOverlay(guard_.wrap(std::move(action)));
    return;
  }
  action();
}

void Editor::activate(bool shouldCopyToClipboard, bool onlyWindow) {
  std::optional<Uuid> copyWorkflowID;
  if (shouldCopyToClipboard) {
    // The gate is taken before the selection starts, so a second copy shortcut is ignored during
    // the selection too and not only during the export.
    copyWorkflowID = d_.copyGate.begin();
    if (!copyWorkflowID) {
      PLOG_DEBUG("copy shortcut ignored while another copy workflow is active");
      return;
    }
  }
  // Shared by the two callbacks of this capture.
  struct CaptureRun {
    // Remembers whether this run hid the windows, as the setting may change before the capture
    // ends.
    bool windowsHidden = false;
    // Stays empty when the capture ends before it really started.
    std::optional<Uuid> captureID;
  };
  auto run = std::make_shared<CaptureRun>();
  auto willStart = guard_.wrap([this, run](const Uuid& id) {
    run->captureID = id;
    d_.provider.beginCaptureSession(id);
    // A missing setting counts as on.
    if (d_.settings.readBool("settings.hide-windows-when-screenshot", true)) {
      d_.windows.hideVisibleWindows();
      run->windowsHidden = true;
    }
  });
  auto completion = [this, alive = guard_.token(), run, copyWorkflowID](std::optional<CaptureArtifact> artifact) {
    // Same purpose as guard_.wrap: a capture that ends after the Editor is gone does nothing.
    if (!WeakGuard::isAlive(alive)) return;
    captureCompleted(std::move(artifact), run->captureID, run->windowsHidden, copyWorkflowID);
  };
  d_.capture(onlyWindow, willStart, completion);
}

void Editor::captureCompleted(std::optional<CaptureArtifact> artifact, const std::optional<Uuid>& captureID,
                              bool windowsHidden, const std::optional<Uuid>& copyWorkflowID) {
  if (!artifact) {
    PLOG_DEBUG("unable to get capture artifact from ScreenCaptureService");
    if (windowsHidden) d_.windows.restoreHiddenWindows();
    // An id means that willStart ran and opened a session, which has to be closed here because no
    // editor will follow.
    if (captureID) {
      d_.provider.endOverlay(*captureID);
      d_.provider.endCaptureSession(*captureID);
    }
    if (copyWorkflowID) d_.copyGate.end(*copyWorkflowID);
    return;
  }
  PLOG_DEBUG("picURL: {}", artifact->fileURL.string());
  if (windowsHidden) d_.windows.restoreHiddenWindows();
  // The session stays open until the editor is shown or given up.
  d_.provider.endOverlay(artifact->id);
  // The artifact may carry another id than the one announced at the start; the overlay is then
  // ended under both.
  if (captureID && *captureID != artifact->id) d_.provider.endOverlay(*captureID);

  if (copyWorkflowID) {
    CopyWorkflowGate* gate = &d_.copyGate;
    const Uuid workflow = *copyWorkflowID;
    // The completion holds the gate and the id rather than this, so it needs only the gate to be
    // alive.
    createScreenshotAndCopyToClipBoard(*artifact, [gate, workflow] { gate->end(workflow); });
    return;
  }
  openArtifact(*artifact);
  d_.rawBackup.makeRawBackupAsync(artifact->fileURL);
}

void Editor::openArtifact(const CaptureArtifact& artifact) {
  acquirer_.acquireEditorAndImage(
      artifact, guard_.wrap([this, artifact](std::shared_ptr<EditorController> controller, EditorAcquisitionPath path,
                                             std::optional<PreparedCaptureImage> image) {
        // Held before anything else, because the paths that follow keep only weak pointers in
        // their callbacks.
        hold(controller);
        presentCaptureForEditing(std::move(controller), path, std::move(image), artifact);
      }));
}

void Editor::reopenLastClosed() {
  if (!d_.reopenHistory) return;
  std::optional<ReopenEditorEntry> entry = d_.reopenHistory->beginReopen();
  if (!entry) {
    // No entry can also mean that a reopen is still running; the extra key press is then ignored
    // without an alert.
    if (d_.reopenHistory->reopenInProgressID()) return;
    // A second press right after a reopen is not worth an alert.
    if (lastPresentedReopen_ && std::chrono::steady_clock::now() - *lastPresentedReopen_ < std::chrono::seconds(1))
      return;
    PLOG_INFO("reopen: no recently closed screenshot");
    if (d_.alerts) {
      d_.alerts->runAlert(AlertRequest{AlertStyle::informational, "No more", "No recently closed screenshot found.", {"OK"}},
                          OnceCallback<std::optional<std::size_t>>([](std::optional<std::size_t>) {}));
    }
    return;
  }
  PLOG_INFO("reopening screenshot {} of the history", entry->sequence);
  CaptureArtifact artifact;
  // A reopened screenshot is treated like a new capture under a fresh id, with the stored raw
  // picture as its source.
  artifact.id = Uuid::generate();
  artifact.fileURL = entry->rawSourceURL;
  artifact.scale = 1;
  MainQueue* queue = &d_.queue;
  // The trace is shared by the copies of the artifact and may outlive this object, so its clock
  // captures the queue and not this.
  artifact.trace = std::make_shared<EditorPerformanceTrace>(artifact.id, [queue] { return queue->uptime(); });
  acquirer_.acquireEditorAndImage(
      artifact, guard_.wrap([this, artifact, entry](std::shared_ptr<EditorController> controller,
                                                    EditorAcquisitionPath path, std::optional<PreparedCaptureImage> image) {
        hold(controller);
        presentCaptureForEditing(std::move(controller), path, std::move(image), artifact, entry);
      }));
}

Editor::Presented Editor::reopenCompletion(const ReopenEntry& reopenEntry, std::weak_ptr<EditorController> controller) {
  // For a plain capture there is nothing to settle, and callers test for the null function before
  // calling it.
  if (!reopenEntry || !d_.reopenHistory) return nullptr;
  const Uuid id = reopenEntry->id;
  return guard_.wrap([this, id, controller](bool shown) {
    if (shown) {
      // The legacy path passes an empty weak pointer, so there the entry is finished without
      // telling the editor.
      if (auto editor = controller.lock()) editor->reopenPresented();
      d_.reopenHistory->finishReopen(id);
      // Starts the second in which another press finds no entry but raises no alert.
      lastPresentedReopen_ = std::chrono::steady_clock::now();
      return;
    }
    // Putting the entry back can push others out of the history; their files are deleted here.
    deleteEvictedFiles(d_.reopenHistory->cancelReopen(id), PrivateFolder::path());
  });
}

void Editor::presentCaptureForEditing(std::shared_ptr<EditorController> controller, EditorAcquisitionPath path,
                                      std::optional<PreparedCaptureImage> image, const CaptureArtifact& artifact,
                                      const ReopenEntry& reopenEntry) {
  // All three are needed: an editor, its window and the prepared image. The legacy path needs only
  // the artifact, so it can replace any of them.
  if (!controller || !controller->hasWindow() || !image) {
    // No editor in time, or no image: the slow way.
    discard(controller);
    whenNoOverlay([this, artifact, reopenEntry] { openLegacyEditorNow(artifact, false, nullptr, reopenEntry); });
    return;
  }
  if (d_.provider.hasActiveOverlay()) {
    // A newer capture is selecting: this editor waits until its overlay has gone.
    d_.provider.enqueueForOverlay(guard_.wrap([this, controller, path, image, artifact, reopenEntry] {
      // Starts again from the top, because the window may have gone or another overlay may have
      // opened during the wait.
      presentCaptureForEditing(controller, path, image, artifact, reopenEntry);
    }));
    return;
  }
  traceMetadata(artifact, "editorPath", editorAcquisitionPathName(path));
  traceEvent(artifact, "editorControllerAcquired");
  traceEvent(artifact, "editorShellReady");
  controller->prepareForNewImage();
  // The entry has to be in place before loadCapture starts.
  if (reopenEntry) controller->setPendingReopenEntry(*reopenEntry);
  controller->presentInvisibly();
  // A strong pointer in the callback could keep the controller alive through its own pending load;
  // inFlight_ holds it meanwhile.
  std::weak_ptr<EditorController> weak = controller;
  controller->loadCapture(
      artifact, std::move(*image),
      OnceCallback<std::optional<EditorCaptureLoadError>>(
          guard_.wrap([this, weak, artifact, reopenEntry](std::optional<EditorCaptureLoadError> error) {
            auto controller = weak.lock();
            // An error the load reported is kept. Only a vanished controller without one becomes
            // shellUnavailable.
            if (!controller) error = error.value_or(EditorCaptureLoadError::shellUnavailable);
            if (!error) {
              // Fitted while still invisible, so the user does not see the zoom jump.
              controller->zoomToFit();
              openEditor(controller, artifact, reopenCompletion(reopenEntry, weak));
              return;
            }
            PLOG_ERROR("persistent editor load failed: {}", toString(*error));
            discard(controller);
            whenNoOverlay(
                [this, artifact, reopenEntry] { openLegacyEditorNow(artifact, false, nullptr, reopenEntry); });
          })));
}

// Shows a loaded editor and settles the rest: trace, session and, for a reopen, the history entry.
// An overlay that opened during the load makes it wait and begin again.
void Editor::openEditor(std::shared_ptr<EditorController> controller, const CaptureArtifact& artifact,
                        Presented presented) {
  if (d_.provider.hasActiveOverlay()) {
    d_.provider.enqueueForOverlay(guard_.wrap([this, controller, artifact, presented] {
      openEditor(controller, artifact, presented);
    }));
    return;
  }
  // The window can disappear during the load or the wait. The session and the trace must still
  // end, and false tells the history that nothing was shown.
  if (!controller->hasWindow()) {
    traceMetadata(artifact, "outcome", "editor-window-unavailable");
    traceFinish(artifact);
    d_.provider.endCaptureSession(artifact.id);
    discard(controller);
    if (presented) presented(false);
    return;
  }
  controller->present();
  // Registered before the hold is released, so closeAll can reach the editor at every moment.
  registry_.add(controller);
  release(controller);
  controller->startDeferredTextProcessing();
  traceEvent(artifact, "editorPresented");
  traceFinish(artifact);
  d_.provider.endCaptureSession(artifact.id);
  if (presented) presented(true);
}

// The last resort, with nothing to fall back on: a failure here ends in giveUp. With copyOnly the
// editor exports to the clipboard instead of being shown.
void Editor::openLegacyEditorNow(const CaptureArtifact& artifact, bool copyOnly,
                                 WorkflowCompletion copyWorkflowCompletion, const ReopenEntry& reopenEntry) {
  Presented reopened = reopenCompletion(reopenEntry, {});
  // Captures this without the guard, which holds because it is called either directly below or
  // from within the guarded load callback. It settles everything a caller may wait for: session,
  // trace, history entry and copy workflow.
  auto giveUp = [this, artifact, copyWorkflowCompletion, reopened](const std::string& outcome) {
    d_.notifier.showBezel(kUnableToOpen, "no-image");
    traceMetadata(artifact, "outcome", outcome);
    traceFinish(artifact);
    d_.provider.endCaptureSession(artifact.id);
    if (reopened) reopened(false);
    if (copyWorkflowCompletion) copyWorkflowCompletion();
  };
  // The factory is optional; a missing one is handled like one that returns nothing.
  std::shared_ptr<EditorController> controller = d_.legacyFactory ? d_.legacyFactory() : nullptr;
  if (!controller) {
    PLOG_ERROR("unable to initialize legacy ImageEditor");
    giveUp("editor-initialization-failed");
    return;
  }
  hold(controller);
  traceMetadata(artifact, "editorPath", editorAcquisitionPathName(EditorAcquisitionPath::legacy));
  traceEvent(artifact, "editorControllerAcquired");
  controller->prepareForNewImage();
  controller->presentInvisibly();
  std::weak_ptr<EditorController> weak = controller;
  controller->loadLegacy(
      artifact, OnceCallback<std::optional<std::string>>(guard_.wrap(
                    [this, weak, artifact, copyOnly, copyWorkflowCompletion, giveUp,
                     reopened](std::optional<std::string> error) {
                      auto controller = weak.lock();
                      // Without this a vanished controller would pass as a success and be used
                      // below.
                      if (!controller && !error) error = "the editor went away while loading";
                      if (error) {
                        PLOG_ERROR("legacy editor load failed: {}", *error);
                        traceMetadata(artifact, "error", *error);
                        discard(controller);
                        giveUp("legacy-editor-load-failed");
                        return;
                      }
                      if (copyOnly) {
                        // exportToClipboard takes over the workflow completion here, so nothing
                        // else in this branch may call it.
                        exportToClipboard(controller, artifact, true, copyWorkflowCompletion);
                      } else {
                        // The legacy page shows the plain capture: the entry is done with all the same.
                        openEditor(controller, artifact, reopened);
                      }
                    })));
}

// The copy workflow's way in. The raw backup is asked for before the editor is, so it does not
// depend on the export's success.
void Editor::createScreenshotAndCopyToClipBoard(const CaptureArtifact& artifact, WorkflowCompletion completion) {
  d_.rawBackup.makeRawBackupAsync(artifact.fileURL);
  d_.notifier.showBezel("Processing...", "processing");
  acquirer_.acquireEditorAndImage(
      artifact, guard_.wrap([this, artifact, completion](std::shared_ptr<EditorController> controller,
                                                         EditorAcquisitionPath path,
                                                         std::optional<PreparedCaptureImage> image) {
        hold(controller);
        copyWithEditor(std::move(controller), path, std::move(image), artifact, completion);
      }));
}

// Follows the same steps as presentCaptureForEditing, but the window stays invisible and the load
// ends in an export. The completion is handed along each branch, since the copy gate stays shut
// until it runs.
void Editor::copyWithEditor(std::shared_ptr<EditorController> controller, EditorAcquisitionPath path,
                            std::optional<PreparedCaptureImage> image, const CaptureArtifact& artifact,
                            WorkflowCompletion completion) {
  if (!controller || !controller->hasWindow() || !image) {
    discard(controller);
    // The true asks the legacy editor for a copy only, so the fallback still serves the clipboard.
    whenNoOverlay([this, artifact, completion] { openLegacyEditorNow(artifact, true, completion); });
    return;
  }
  if (d_.provider.hasActiveOverlay()) {
    d_.provider.enqueueForOverlay(guard_.wrap([this, controller, path, image, artifact, completion] {
      copyWithEditor(controller, path, image, artifact, completion);
    }));
    return;
  }
  traceMetadata(artifact, "editorPath", editorAcquisitionPathName(path));
  traceMetadata(artifact, "presentation", "clipboard");
  traceEvent(artifact, "editorControllerAcquired");
  traceEvent(artifact, "editorShellReady");
  controller->prepareForNewImage();
  controller->presentInvisibly();
  std::weak_ptr<EditorController> weak = controller;
  controller->loadCapture(
      artifact, std::move(*image),
      OnceCallback<std::optional<EditorCaptureLoadError>>(
          guard_.wrap([this, weak, artifact, completion](std::optional<EditorCaptureLoadError> error) {
            auto controller = weak.lock();
            if (!controller) error = error.value_or(EditorCaptureLoadError::shellUnavailable);
            if (error) {
              PLOG_ERROR("persistent clipboard editor load failed: {}", toString(*error));
              discard(controller);
              whenNoOverlay([this, artifact, completion] { openLegacyEditorNow(artifact, true, completion); });
              return;
            }
            controller->zoomToFit();
            traceEvent(artifact, "editorPresented");
            controller->startDeferredTextProcessing();
            exportToClipboard(controller, artifact, false, completion);
          })));
}

// Both the prepared and the legacy path end here; legacy changes only the trace outcome and the
// message. When the export's answer arrives, the completion runs once, after a success or a
// failure.
void Editor::exportToClipboard(std::shared_ptr<EditorController> controller, const CaptureArtifact& artifact,
                               bool legacy, WorkflowCompletion completion) {
  std::weak_ptr<EditorController> weak = controller;
  controller->copyToClipboard(OnceCallback<std::optional<EditorExportError>>(
      guard_.wrap([this, weak, artifact, legacy, completion](std::optional<EditorExportError> error) {
        auto controller = weak.lock();
        if (!error) {
          // On the clipboard; the invisible editor has dealt with its window.
          traceFinish(artifact);
          d_.provider.endCaptureSession(artifact.id);
          // After a success the editor is never registered, so dropping the hold lets it go. A
          // null controller is accepted.
          release(controller);
          if (completion) completion();
          return;
        }
        traceMetadata(artifact, "outcome", legacy ? "legacy-clipboard-export-gated" : "clipboard-export-gated");
        traceMetadata(artifact, "error", toString(*error));
        d_.notifier.showBezel(legacy                    ? "Automatic redaction or rendering was unavailable. Review before copying."
                              : isRedactionError(*error) ? "Automatic redaction was unavailable. Review before copying."
                                                         : "The screenshot is still rendering. Review before copying.",
                              "no-image");
        // Nothing is lost: the editor opens for the user to review and copy by hand.
        if (controller) openEditor(controller, artifact, nullptr);
        // The workflow ends although nothing was copied. Otherwise the gate would refuse new
        // copies while the user reviews this one.
        if (completion) completion();
      })));
}

}  // namespace pictova
