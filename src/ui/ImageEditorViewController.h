#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "editor/EditorCanvasHost.h"
#include "editor/EditorCaptureLoader.h"
#include "editor/EditorSessionHost.h"
#include "editor/EditorZoom.h"
#include "editor/RecognizedTextSink.h"
#include "foundation/WeakGuard.h"
#include "image/EditorImageState.h"
#include "ui/CustomWKWebView.h"

typedef struct _GtkWidget GtkWidget;
typedef struct _GtkWindow GtkWindow;

namespace pictova {

class DetectedTextHistory;
class EditorCanvasView;
class EditorNotifier;
class EditorPresetManager;
class EditorPreparation;
class EditorRenderSettings;
class EditorSession;
class EditorStyleRefresh;
class EditorTextProcessor;
class EditorWindowSizing;
class MainQueue;
class SettingsStore;
class SoundEffect;
class TextObservationProvider;
class WorkerPool;

// The commands that leave the editor with its picture; carried out by the editor's exporter.
enum class EditorExportCommand { copy, copyAndClose, save, saveAs, copyOriginal, saveOriginal };

// The owner of an editor's parts: the web view and its page session, the image state, the render
// settings, loading, sizing, zoom, text recognition and the drag. It implements what the parts
// ask of the editor around them. Main thread only; callbacks that can outlive it hold it weakly.
class ImageEditorViewController final : public EditorSessionHost,
                                        public CustomWKWebViewDelegate,
                                        private EditorCaptureLoaderHost,
                                        private TextProcessingHost,
                                        private RecognizedTextSink,
                                        private EditorCanvasHost,
                                        private EditorZoomHost {
 public:
  struct Dependencies {
    MainQueue& mainQueue;
    WorkerPool& workers;
    SettingsStore& settings;
    EditorNotifier& notifier;
    // The text recogniser; none turns recognition off (logged once per image).
    std::shared_ptr<TextObservationProvider> textProvider;
    DetectedTextHistory* detectedTextHistory = nullptr;
    SoundEffect* sounds = nullptr;
    // Folder of the editor page files (viewer.html and its scripts).
    std::filesystem::path resourceDirectory;
    EditorLoadTimeouts loadTimeouts{};
  };
  using LoadCompletion = EditorCaptureLoader::Completion;
  using ExportHandler = std::function<void(EditorExportCommand)>;

  static constexpr double kShellLoadTimeout = 10.0;

  static std::shared_ptr<ImageEditorViewController> create(Dependencies dependencies);
  ~ImageEditorViewController() override;
  ImageEditorViewController(const ImageEditorViewController&) = delete;
  ImageEditorViewController& operator=(const ImageEditorViewController&) = delete;

  // The canvas area, for the window.
  GtkWidget* widget() const;
  // The window the editor lives in (none: detached); its frame is sized and placed by the editor.
  void attachWindow(GtkWindow* window);
  // How the window's frame is read and set, when the window does it itself (a window kept off
  // screen while invisible reports and keeps the place it will be shown at).
  struct WindowPlacement {
    std::function<std::optional<DesktopRect>()> frame;
    std::function<void(const DesktopRect&)> setFrame;
  };
  void setWindowPlacement(WindowPlacement placement) { placement_ = std::move(placement); }
  // Whether the window is shown to the user (mapped and not transparent).
  void setPresentedVisibly(bool visible) { presentedVisibly_ = visible; }

  // Page shell: the flag and one-shot listeners of its load (started when created).
  bool shellReady() const;
  void addShellReadyCallback(std::function<void(bool)> callback);

  // A new image is coming: presets, working defaults, render settings.
  void prepareForNewImage();
  // The fast route into the page shell; the completion runs once (no error: shown).
  void loadCapture(EditorCaptureLoadRequest request, LoadCompletion completion);
  // The legacy route from a file; the completion runs once.
  void loadLegacy(const std::filesystem::path& file, LoadCompletion completion);
  // Where the capture was taken; the window is placed on that monitor.
  void setCapturePosition(std::optional<DesktopPoint> position);
  // The editor is on screen: recognition of the shown capture starts (once per capture).
  void startTextRecognition();
  // A render setting changed: the page follows (reload: rebuild or resend everything).
  void refresh(bool reload);

  // Zoom commands; the title shows the zoom ("100%").
  void zoomIn();
  void zoomOut();
  void resetZoom();
  void zoom50();
  void zoom200();
  void zoomToFit(bool allowScaleUp);
  double zoomLevel() const;
  const std::string& zoomTitle() const { return zoomTitle_; }
  void setZoomTitleHandler(std::function<void(const std::string&)> handler) { zoomTitleChanged_ = std::move(handler); }

  // Export commands, carried out by the handler the owner sets.
  void copyImage();
  void copyAndClose() override;  // also the page's double-click on its background
  void save();
  void saveAs();
  void copyOriginal();
  void saveOriginal();
  void setExportHandler(ExportHandler handler) { exportHandler_ = std::move(handler); }

  // Escape: the page leaves its current tool, else the window is asked to close.
  void cancelOperation();
  void setCloseRequestHandler(std::function<void()> handler) { closeRequested_ = std::move(handler); }
  // "<file name> - Pictova <version>", each time an image is loaded.
  void setTitleHandler(std::function<void(const std::string&)> handler) { titleChanged_ = std::move(handler); }
  const std::string& fileName() const { return fileName_; }
  std::string windowTitle() const;

  // A snapshot of the page: the canvas at 100%, whatever the zoom shown.
  void takeSnapshot(bool saveCache, ScreenshotCallback callback);
  // The editor is discarded without being shown, or its window closed.
  void tearDown();
  void windowClosed();

  EditorSession& session() { return *session_; }
  CustomWKWebView& webView() { return *webView_; }
  EditorImageState& imageState() { return image_; }
  EditorRenderSettings& renderSettings() { return *renderSettings_; }
  EditorTextProcessor& textProcessor() { return *textProcessor_; }
  EditorCaptureLoader& loader() { return *loader_; }
  EditorCanvasView& canvasView() { return *canvas_; }
  const std::string& redactStatus() const { return redactStatus_; }

  // EditorSessionHost
  std::optional<EditorRenderContextSnapshot> currentRenderContext() const override;
  bool hasCurrentImage() const override { return static_cast<bool>(image_.currentImage); }
  void resendStyleForced() override;
  bool restorePendingDocumentStateIfNeeded(const Uuid& generationID) override;
  void fallbackToRawAfterRestorationFailure() override;
  void pageReinitialized() override;
  void setTipLabel(const std::string& text) override { tipLabel_ = text; }

  // CustomWKWebViewDelegate
  void copyImageAndClose() override { copyAndClose(); }
  void pointerLeftView(bool optionKeyAlone) override;
  void performClose() override;
  EditorImage dragOutputImage() override;
  std::string exportFileName() override { return fileName_; }
  void dragEnded(bool copied) override;
  void webProcessTerminated() override;

 private:
  explicit ImageEditorViewController(Dependencies dependencies);
  void build(const std::shared_ptr<ImageEditorViewController>& self);
  void runExport(EditorExportCommand command);
  void userZoom(void (EditorZoom::*command)());
  void visibleAreaChanged();

  // EditorCaptureLoaderHost
  bool editorVisible() const override;
  void zoomToFitWithoutScaleUp() override;
  void currentImageLoaded() override;
  void clearTextState() override;
  RecognizedTextRects recognizedText() const override;
  void processLegacyText(std::function<void()> done) override;

  // TextProcessingHost
  std::optional<TextProcessingImage> currentImage() const override;
  bool isRecoveringVisibleEditor() const override;
  DetectionRuleSwitches redactionRules() const override;

  // RecognizedTextSink
  void showRedactStatus(const std::string& label) override { redactStatus_ = label; }
  void reloadLegacyDocument(const Uuid& legacyOCRDocumentGenerationID) override;
  void applyRedactColorChange() override;

  // EditorCanvasHost
  void setCanvasSize(double width, double height) override;
  std::optional<DesktopRect> windowFrame() const override;
  void setWindowFrame(const DesktopRect& frame) override;
  std::vector<MonitorArea> monitors() const override;
  std::optional<DesktopPoint> pointerPosition() const override;

  // EditorZoomHost
  double magnification() const override;
  void setMagnification(double magnification) override;
  double visibleWidth() const override;
  double visibleHeight() const override;
  double canvasWidth() const override;
  double canvasHeight() const override;
  void setZoomButtonTitle(const std::string& title) override;

  Dependencies d_;
  EditorImageState image_;
  std::unique_ptr<CustomWKWebView> webView_;
  std::shared_ptr<EditorSession> session_;
  std::shared_ptr<EditorCanvasView> canvas_;
  std::unique_ptr<EditorRenderSettings> renderSettings_;
  std::unique_ptr<EditorPresetManager> presets_;
  std::unique_ptr<EditorPreparation> preparation_;
  std::unique_ptr<EditorWindowSizing> sizing_;
  std::unique_ptr<EditorZoom> zoom_;
  std::unique_ptr<EditorStyleRefresh> styleRefresh_;
  std::unique_ptr<EditorCaptureLoader> loader_;
  std::unique_ptr<EditorTextProcessor> textProcessor_;

  GtkWindow* window_ = nullptr;
  WindowPlacement placement_;
  bool presentedVisibly_ = false;
  bool fitFollowsWindow_ = false;  // the last zoom was a fit and follows the window's size
  std::optional<Uuid> textRecognitionStartedFor_;
  std::string fileName_;
  std::string zoomTitle_ = "100%";
  std::string tipLabel_;
  std::string redactStatus_;
  ExportHandler exportHandler_;
  std::function<void()> closeRequested_;
  std::function<void(const std::string&)> titleChanged_;
  std::function<void(const std::string&)> zoomTitleChanged_;
  WeakGuard guard_;  // last: invalidated first
};

}  // namespace pictova
