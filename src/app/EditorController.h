#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "capture/CaptureArtifact.h"
#include "editor/EditorSessionTypes.h"
#include "editor/ReopenHistory.h"
#include "foundation/OnceCallback.h"
#include "image/PreparedCaptureImage.h"

namespace pictova {

// An editor window with its page, as the orchestration sees it: what it takes to load a capture
// into it, show it (or keep it invisible), export from it and close it. The editor window
// controller implements it. Main thread only; every completion runs once, on the main thread.
class EditorController {
 public:
  virtual ~EditorController() = default;

  // The page's shell: ready once it has loaded. whenShellReady() answers true when it loads,
  // false when it cannot; at once when that is already decided.
  virtual bool isShellReady() const = 0;
  virtual void whenShellReady(OnceCallback<bool> ready) = 0;

  // Resets the editor for a new image (presets, local settings).
  virtual void prepareForNewImage() = 0;
  // After prepareForNewImage: the next loadCapture reopens this history entry (its look, its
  // input and its annotations) instead of showing a new image.
  virtual void setPendingReopenEntry(ReopenEditorEntry entry) { (void)entry; }
  // The reopened editor was shown: it owns the entry's files from now on.
  virtual void reopenPresented() {}
  // The fast route: the prepared image goes into the page. No error means loaded.
  virtual void loadCapture(const CaptureArtifact& artifact, PreparedCaptureImage image,
                           OnceCallback<std::optional<EditorCaptureLoadError>> loaded) = 0;
  // The slow route from the file alone. No text means loaded; otherwise what went wrong.
  virtual void loadLegacy(const CaptureArtifact& artifact, OnceCallback<std::optional<std::string>> loaded) = 0;
  // Zooms to fit the window without enlarging past 100%.
  virtual void zoomToFit() = 0;
  // Smart text wrapping on (its vertical-offset option flipped at each use), the image redone.
  virtual void smartWrapText() = 0;
  // Starts the text recognition that waits for the editor to be shown (or to export invisibly),
  // for the capture now in the page; nothing when there is none or it has started already.
  virtual void startDeferredTextProcessing() = 0;
  // A capture has started and this warm editor will likely show it: what its text recognition
  // needs may load while the user selects.
  virtual void captureStarting() {}
  // The Copy command's export as the copy workflow runs it on an invisible editor; an invisible
  // editor deals with its window itself when the copy succeeds. No error means copied.
  virtual void copyToClipboard(OnceCallback<std::optional<EditorExportError>> copied) = 0;

  // Mapped but unseen: opacity 0, no input, never focused, not in the task bar.
  virtual void presentInvisibly() = 0;
  // Shown for the user: opacity 1, input, raised and focused.
  virtual void present() = 0;
  virtual bool hasWindow() const = 0;
  // The window has the keyboard focus (the current editor).
  virtual bool isActiveWindow() const = 0;
  // Drops pending loads, waiters and page state, answering their completions with failure; the
  // window stays until closeEditor(). Both may be called again; later calls do nothing.
  virtual void tearDown() = 0;
  virtual void closeEditor() = 0;
  // Runs once the window has closed, whoever closed it.
  virtual void setClosedHandler(std::function<void()> closed) = 0;
};

// Makes a new editor controller whose page starts loading at once; nothing when none can be
// made. The program sets the real one up; orchestration asks it for every new editor.
using EditorControllerFactory = std::function<std::shared_ptr<EditorController>()>;

}  // namespace pictova
