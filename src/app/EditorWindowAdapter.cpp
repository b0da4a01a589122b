/*
 * Presents one editor window to the orchestration as an EditorController. Calls about the window
 * go to the window controller, and those about the page go to its view controller. The adapter
 * adds a little of its own: it places the window by the capture's rectangle, packs the load
 * request, turns legacy load errors into text and lets the page be torn down once only.
 * Completions are wrapped in lambdas that capture the completion alone, so they do not depend on
 * the adapter still existing.
 */
#include "app/EditorWindowAdapter.h"

#include "editor/EditorSession.h"
#include "ui/ImageEditorWindowController.h"

namespace pictova {

// The window must not be null, as the methods below use it unchecked. keepAlive is held as a
// pointer to void: the adapter can only prolong its life, not use it.
EditorWindowAdapter::EditorWindowAdapter(std::shared_ptr<ImageEditorWindowController> window,
                                         std::shared_ptr<const void> keepAlive)
    : keepAlive_(std::move(keepAlive)), window_(std::move(window)) {}

EditorWindowAdapter::~EditorWindowAdapter() {
  // The window goes before what it was made with.
  window_.reset();
}

bool EditorWindowAdapter::isShellReady() const { return window_->viewController().shellReady(); }

void EditorWindowAdapter::whenShellReady(OnceCallback<bool> ready) {
  window_->viewController().addShellReadyCallback([ready](bool loaded) { ready(loaded); });
}

void EditorWindowAdapter::prepareForNewImage() { window_->prepareForNewImage(); }

void EditorWindowAdapter::setPendingReopenEntry(ReopenEditorEntry entry) {
  window_->viewController().setPendingReopenEntry(std::move(entry));
}

void EditorWindowAdapter::reopenPresented() { window_->viewController().reopenPresented(); }

void EditorWindowAdapter::placeAt(const CaptureArtifact& artifact) {
  const Rect& rect = artifact.rectInDisplaySpace;
  // An opened file has no place on the screen; a capture's window goes to its monitor.
  std::optional<DesktopPoint> centre;
  // A rectangle at x 1920, y 0 that is 800 wide and 600 high gives the centre 2320, 300. With a
  // zero width or height the position is still set, but to none.
  if (rect.width > 0 && rect.height > 0) centre = DesktopPoint{rect.x + rect.width / 2, rect.y + rect.height / 2};
  window_->viewController().setCapturePosition(centre);
}

void EditorWindowAdapter::loadCapture(const CaptureArtifact& artifact, PreparedCaptureImage image,
                                      OnceCallback<std::optional<EditorCaptureLoadError>> loaded) {
  // The position is handed over before the load starts, here and in the legacy route.
  placeAt(artifact);
  EditorCaptureLoadRequest request;
  request.file = artifact.fileURL;
  request.prepared = std::move(image);
  request.trace = artifact.trace;
  window_->loadCapture(std::move(request), [loaded](std::optional<EditorCaptureLoadError> error) { loaded(error); });
}

void EditorWindowAdapter::loadLegacy(const CaptureArtifact& artifact, OnceCallback<std::optional<std::string>> loaded) {
  placeAt(artifact);
  window_->loadLegacy(artifact.fileURL, [loaded](std::optional<EditorCaptureLoadError> error) {
    // The legacy completion carries text rather than an error code, so the code is converted here;
    // no text still means loaded.
    if (error) loaded(std::string(toString(*error)));
    else loaded(std::nullopt);
  });
}

void EditorWindowAdapter::zoomToFit() { window_->viewController().zoomToFit(false); }

void EditorWindowAdapter::smartWrapText() { window_->viewController().activateSmartWrapText(); }

void EditorWindowAdapter::startDeferredTextProcessing() { window_->viewController().startTextRecognition(); }

void EditorWindowAdapter::captureStarting() { window_->viewController().prepareTextRecognition(); }

void EditorWindowAdapter::copyToClipboard(OnceCallback<std::optional<EditorExportError>> copied) {
  window_->viewController().copyForWorkflow([copied](std::optional<EditorExportError> error) { copied(error); });
}

void EditorWindowAdapter::presentInvisibly() { window_->presentInvisibly(); }

void EditorWindowAdapter::present() { window_->present(); }

bool EditorWindowAdapter::hasWindow() const { return window_->window() != nullptr; }

bool EditorWindowAdapter::isActiveWindow() const { return window_->isActive(); }

void EditorWindowAdapter::tearDown() {
  if (tornDown_) return;
  // Set before the call, so a tearDown() that comes back in while the page is being torn down
  // returns at once.
  tornDown_ = true;
  window_->viewController().tearDown();
}

void EditorWindowAdapter::closeEditor() { window_->closeEditor(); }

void EditorWindowAdapter::setClosedHandler(std::function<void()> closed) { window_->setClosedHandler(std::move(closed)); }

}  // namespace pictova
