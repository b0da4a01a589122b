#pragma once

#include <memory>

#include "app/EditorController.h"

namespace pictova {

class ImageEditorWindowController;

// The editor window as orchestration drives it: an EditorController over the window controller
// and its view controller. keepAlive holds what the editor was made with (the shared clipboard,
// archive, recogniser...) for as long as the editor lives. Main thread only.
class EditorWindowAdapter final : public EditorController {
 public:
  EditorWindowAdapter(std::shared_ptr<ImageEditorWindowController> window, std::shared_ptr<const void> keepAlive);
  ~EditorWindowAdapter() override;
  EditorWindowAdapter(const EditorWindowAdapter&) = delete;
  EditorWindowAdapter& operator=(const EditorWindowAdapter&) = delete;

  ImageEditorWindowController& window() { return *window_; }

  bool isShellReady() const override;
  void whenShellReady(OnceCallback<bool> ready) override;
  void prepareForNewImage() override;
  void setPendingReopenEntry(ReopenEditorEntry entry) override;
  void reopenPresented() override;
  void loadCapture(const CaptureArtifact& artifact, PreparedCaptureImage image,
                   OnceCallback<std::optional<EditorCaptureLoadError>> loaded) override;
  void loadLegacy(const CaptureArtifact& artifact, OnceCallback<std::optional<std::string>> loaded) override;
  void zoomToFit() override;
  void smartWrapText() override;
  void startDeferredTextProcessing() override;
  void captureStarting() override;
  void copyToClipboard(OnceCallback<std::optional<EditorExportError>> copied) override;
  void presentInvisibly() override;
  void present() override;
  bool hasWindow() const override;
  bool isActiveWindow() const override;
  void tearDown() override;
  void closeEditor() override;
  void setClosedHandler(std::function<void()> closed) override;

 private:
  void placeAt(const CaptureArtifact& artifact);

  std::shared_ptr<const void> keepAlive_;  // first: outlives the window
  std::shared_ptr<ImageEditorWindowController> window_;
  bool tornDown_ = false;
};

}  // namespace pictova
