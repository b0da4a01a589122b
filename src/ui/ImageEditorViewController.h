#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "editor/EditorCanvasHost.h"
#include "editor/EditorCaptureLoader.h"
#include "editor/EditorSessionHost.h"
#include "editor/EditorWindowControl.h"
#include "editor/EditorZoom.h"
#include "editor/RecognizedTextSink.h"
#include "foundation/WeakGuard.h"
#include "image/EditorImageState.h"
#include "ui/CustomWKWebView.h"

typedef struct _GtkWidget GtkWidget;
typedef struct _GtkWindow GtkWindow;
typedef struct _GdkPixbuf GdkPixbuf;

namespace pictova {

class AnnotationTools;
class BackgroundFiles;
class CloseFinalizer;
class Clipboard;
class DetectedTextHistory;
class EditorCanvasView;
class EditorExporter;
class GtkAlertPresenter;
class GtkFilePanels;
class ScreenshotArchive;
class EditorNotifier;
class EditorPresetManager;
class EditorPreparation;
class PresetSelection;
class ReopenHistoryStore;
struct ReopenEditorEntry;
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

// The owner of an editor's parts: the web view and its page session, the image state, the render
// settings, loading, sizing, zoom, text recognition, the exports, close finalization and the
// drag. It implements what the parts ask of the editor around them; what only the window can do
// (input, visibility, closing, the title) goes to the window's control. Main thread only;
// callbacks that can outlive it hold it weakly.
class ImageEditorViewController final : public EditorSessionHost,
                                        public CustomWKWebViewDelegate,
                                        private EditorWindowControl,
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
    // Shared by every editor of the program.
    ScreenshotArchive& archive;
    Clipboard& clipboard;
    SoundEffect& sounds;
    // The text recogniser; none turns recognition off (logged once per image).
    std::shared_ptr<TextObservationProvider> textProvider;
    DetectedTextHistory* detectedTextHistory = nullptr;
    // Folder of the editor page files (viewer.html and its scripts).
    std::filesystem::path resourceDirectory;
    EditorLoadTimeouts loadTimeouts{};
    // Asks the program to show its detected-text hint after a copy; may be empty.
    std::function<void()> showDetectedTextHint;
    // Where the editor leaves what it showed when its window closes; none: nothing is kept.
    ReopenHistoryStore* reopenHistory = nullptr;
  };
  using LoadCompletion = EditorCaptureLoader::Completion;
  using CopyCompletion = std::function<void(std::optional<EditorExportError>)>;

  static constexpr double kShellLoadTimeout = 10.0;

  // window: the editor's window, the parent of its alerts and file choosers (none: detached).
  static std::shared_ptr<ImageEditorViewController> create(Dependencies dependencies, GtkWindow* window = nullptr);
  ~ImageEditorViewController() override;
  ImageEditorViewController(const ImageEditorViewController&) = delete;
  ImageEditorViewController& operator=(const ImageEditorViewController&) = delete;

  // The canvas area, for the window.
  GtkWidget* widget() const;
  // The window the editor lives in (none: detached); its frame is sized and placed by the editor.
  // control does for the exports and the close what only the window can do.
  void attachWindow(GtkWindow* window, EditorWindowControl* control = nullptr);
  // How the window's frame is read and set, when the window does it itself (a window kept off
  // screen while invisible reports and keeps the place it will be shown at).
  struct WindowPlacement {
    std::function<std::optional<DesktopRect>()> frame;
    std::function<void(const DesktopRect&)> setFrame;
  };
  void setWindowPlacement(WindowPlacement placement) { placement_ = std::move(placement); }
  // Whether the window is shown to the user (mapped and not transparent). An editor shown with an
  // image counts for the reopen history.
  void setPresentedVisibly(bool visible);

  // Page shell: the flag and one-shot listeners of its load (started when created).
  bool shellReady() const;
  void addShellReadyCallback(std::function<void(bool)> callback);

  // A new image is coming: presets, working defaults, render settings.
  void prepareForNewImage();
  // After prepareForNewImage: the next capture load reopens this history entry.
  void setPendingReopenEntry(ReopenEditorEntry entry);
  // The reopened editor is on screen: the entry's smart-wrap file is the editor's from now on.
  void reopenPresented();
  // The fast route into the page shell; the completion runs once (no error: shown).
  void loadCapture(EditorCaptureLoadRequest request, LoadCompletion completion);
  // The legacy route from a file; the completion runs once.
  void loadLegacy(const std::filesystem::path& file, LoadCompletion completion);
  // Where the capture was taken; the window is placed on that monitor.
  void setCapturePosition(std::optional<DesktopPoint> position);
  // The editor is on screen: recognition of the shown capture starts (once per capture).
  void startTextRecognition();
  // A capture is being selected for this editor: the recogniser may load what it needs.
  void prepareTextRecognition();
  // A render setting changed: the page follows (reload: rebuild or resend everything).
  void refresh(bool reload);
  // The inset balance changed: the image shown is derived again from the capture and the page
  // shows it anew.
  void recomputeCurrentImage();
  // Smart text wrapping: the words of the capture laid out again on a narrow canvas (each use
  // flips whether they keep their vertical offsets within a line); the page shows the result.
  void activateSmartWrapText();
  // The desktop picture read small enough to cover a square of `pixels`, on a worker, for the
  // desktop background button. `done` runs on the main thread while the editor lives; not at all
  // when there is no desktop picture (logged).
  void loadDesktopThumbnail(int pixels, std::function<void(std::shared_ptr<GdkPixbuf>)> done);
  // A background was chosen in the inspector (stored; the caller refreshes the page).
  void backgroundChosen(const std::string& backgroundID);
  // The custom colour, gradient or file changed; newFile when another file was chosen.
  void customBackgroundChanged(bool newFile);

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

  // Export commands, carried out by the exporter.
  void copyImage();
  void copyAndClose() override;  // also the page's double-click on its background
  void save();
  void saveAs();
  void copyOriginal();
  void saveOriginal();
  // The copy workflow's copy of an invisible editor: redaction stays required, and the editor
  // closes once the image is on the clipboard. The completion runs once.
  void copyForWorkflow(CopyCompletion completion);

  // Escape: the page leaves its current tool, else the window is asked to close.
  void cancelOperation();
  void setCloseRequestHandler(std::function<void()> handler) { closeRequested_ = std::move(handler); }
  // The user asks to close the window: true when it may close now; false when the editor first
  // finishes its image and closes the window itself.
  bool shouldAllowUserClose();
  // The export file name; the window title follows it.
  const std::string& fileName() const;
  bool eligibleForReopenHistory() const { return eligibleForReopenHistory_; }

  // A snapshot of the page: the canvas at 100%, whatever the zoom shown.
  void takeSnapshot(bool saveCache, ScreenshotCallback callback);
  // The editor is discarded without being shown, or its window closed.
  void tearDown();
  void windowClosed();

  EditorSession& session() { return *session_; }
  CustomWKWebView& webView() { return *webView_; }
  EditorExporter& exporter() { return *exporter_; }
  CloseFinalizer& closeFinalizer() { return *closer_; }
  EditorImageState& imageState() { return image_; }
  EditorRenderSettings& renderSettings() { return *renderSettings_; }
  PresetSelection& presetSelection() { return *presetSelection_; }
  BackgroundFiles& backgroundFiles() { return *backgroundFiles_; }
  AnnotationTools& annotationTools() { return *annotationTools_; }
  // The up-to-date picture written to a private file for sharing; none (and the bezel saying it
  // is still being made) while the page has not settled.
  std::optional<std::filesystem::path> writeShareFile();
  void setShareEnabledHandler(std::function<void(bool)> handler) { shareEnabledChanged_ = std::move(handler); }
  // A working annotation default changed: the preset pop-up follows.
  void setAnnotationDefaultsChangedHandler(std::function<void()> handler) {
    annotationDefaultsChanged_ = std::move(handler);
  }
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
  void setShareButtonEnabled(bool enabled) override;
  void editorModeChanged(const std::string& mode) override;
  void refreshInspectorGroups() override;
  void annotationDefaultChanged(const std::string& event, const nlohmann::json& payload) override;

  // CustomWKWebViewDelegate
  void copyImageAndClose() override { copyAndClose(); }
  void pointerLeftView(bool optionKeyAlone) override;
  void performClose() override;
  EditorImage dragOutputImage() override;
  std::string exportFileName() override { return fileName(); }
  void dragEnded(bool copied) override;
  void webProcessTerminated() override;

 private:
  explicit ImageEditorViewController(Dependencies dependencies);
  void build(const std::shared_ptr<ImageEditorViewController>& self);
  void runExport(void (EditorExporter::*command)());
  void userZoom(void (EditorZoom::*command)());
  void visibleAreaChanged();
  SmartWrapper smartWrapper();
  // The window closed: what it showed goes into the reopen history (once in the editor's life).
  void recordInReopenHistory();

  // EditorWindowControl, for the exporter and the close finalizer
  bool hasWindow() const override;
  void freezeInput() override;
  void unfreezeInput() override;
  void hideForClosing() override;
  void closeWindow() override;
  bool isInvisible() const override;
  bool optionKeyHeld() const override;
  void bringToFront() override;
  void setTitle(const std::string& title) override;

  // EditorCaptureLoaderHost
  bool editorVisible() const override;
  void zoomToFitWithoutScaleUp() override;
  void currentImageLoaded() override;
  void clearTextState() override;
  RecognizedTextRects recognizedText() const override;
  void processLegacyText(std::function<void()> done) override;
  void applyReopenRenderSettings(const nlohmann::json& renderSettings) override;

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
  std::unique_ptr<GtkAlertPresenter> alerts_;
  std::unique_ptr<GtkFilePanels> filePanels_;
  std::unique_ptr<EditorExporter> exporter_;
  std::unique_ptr<CloseFinalizer> closer_;
  std::shared_ptr<EditorCanvasView> canvas_;
  std::unique_ptr<EditorRenderSettings> renderSettings_;
  std::unique_ptr<EditorPresetManager> presets_;
  std::unique_ptr<EditorPreparation> preparation_;
  std::unique_ptr<PresetSelection> presetSelection_;
  std::unique_ptr<BackgroundFiles> backgroundFiles_;
  std::unique_ptr<AnnotationTools> annotationTools_;
  std::unique_ptr<EditorWindowSizing> sizing_;
  std::unique_ptr<EditorZoom> zoom_;
  std::unique_ptr<EditorStyleRefresh> styleRefresh_;
  std::unique_ptr<EditorCaptureLoader> loader_;
  std::unique_ptr<EditorTextProcessor> textProcessor_;

  GtkWindow* window_ = nullptr;
  EditorWindowControl* windowControl_ = nullptr;
  WindowPlacement placement_;
  bool presentedVisibly_ = false;
  bool fitFollowsWindow_ = false;  // the last zoom was a fit and follows the window's size
  bool eligibleForReopenHistory_ = false;
  bool didStoreReopenHistory_ = false;
  // The drag in progress: its compression and whether Alt alone was held when it started.
  bool dragCompressed_ = false;
  bool dragOptionHeld_ = false;
  std::optional<Uuid> textRecognitionStartedFor_;
  std::string zoomTitle_ = "100%";
  std::string tipLabel_;
  std::string redactStatus_;
  std::function<void()> closeRequested_;
  std::function<void()> annotationDefaultsChanged_;
  std::function<void(bool)> shareEnabledChanged_;
  std::function<void(const std::string&)> zoomTitleChanged_;
  WeakGuard guard_;  // last: invalidated first
};

}  // namespace pictova
