/*
 * Assembles the parts of one screenshot editor around a web page and passes calls between them.
 * build() makes the parts and hands them this controller as their host, so a part that needs the
 * window, the current image or the recognised text calls back here. They share image_,
 * renderSettings_ and the settings store; the controls are read again before a step that depends
 * on them. For a new picture the order is prepareForNewImage, then a pending reopen entry if there
 * is one, then loadCapture or loadLegacy. windowClosed records the editor for reopening and
 * finishes it before the session is torn down.
 */
#include "ui/ImageEditorViewController.h"

#include <cmath>

#include <gtk/gtk.h>

#include "editor/AnnotationTools.h"
#include "editor/BackgroundFiles.h"
#include "editor/CloseFinalizer.h"
#include "editor/DragExport.h"
#include "editor/EditorExporter.h"
#include "editor/EditorPreparation.h"
#include "editor/EditorRenderSettings.h"
#include "editor/EditorSession.h"
#include "editor/EditorStyleRefresh.h"
#include "editor/EditorTextProcessor.h"
#include "editor/EditorWindowSizing.h"
#include "editor/PresetSelection.h"
#include "editor/ReopenHistory.h"
#include "editor/SoundEffect.h"
#include "foundation/Log.h"
#include "foundation/PrivateFolder.h"
#include "foundation/SettingsStore.h"
#include "foundation/WorkerPool.h"
#include "style/EditorPresetManager.h"
#include "text/SmartWrapArtifacts.h"
#include "ui/EditorCanvasView.h"
#include "ui/GObjectPtr.h"
#include "ui/GtkAlertPresenter.h"
#include "ui/GtkFilePanels.h"
#include "ui/inspector/BackgroundThumbnails.h"

namespace pictova {

std::shared_ptr<ImageEditorViewController> ImageEditorViewController::create(Dependencies dependencies,
                                                                             GtkWindow* window) {
  // Made in two steps because build() needs the shared pointer to register this controller with
  // the web view. The window is set in between, as build() gives it to the alerts and the file
  // choosers.
  std::shared_ptr<ImageEditorViewController> controller(new ImageEditorViewController(std::move(dependencies)));
  controller->window_ = window;
  controller->build(controller);
  return controller;
}

ImageEditorViewController::ImageEditorViewController(Dependencies dependencies) : d_(std::move(dependencies)) {}

// Many parts receive references to parts made further up, for example the loader to sizing_ and
// styleRefresh_. The order of construction is therefore fixed: moving a part above one it depends
// on would dereference an empty pointer.
void ImageEditorViewController::build(const std::shared_ptr<ImageEditorViewController>& self) {
  webView_ = std::make_unique<CustomWKWebView>(d_.mainQueue, d_.resourceDirectory);
  session_ = std::make_shared<EditorSession>(EditorSession::Dependencies{
      d_.mainQueue, *webView_, webView_->captureImageSchemeHandler(), d_.notifier, *this, d_.resourceDirectory});
  canvas_ = std::make_shared<EditorCanvasView>(*webView_);
  webView_->setDelegate(session_);
  // The aliasing constructor yields a pointer to the delegate interface that shares self's
  // reference count. Building a shared pointer from the plain `this` would start a second count
  // and delete the controller twice.
  webView_->setUIDelegate(std::shared_ptr<CustomWKWebViewDelegate>(self, static_cast<CustomWKWebViewDelegate*>(this)));
  webView_->setCover(canvas_);

  // Alerts and file choosers belong to the editor's window; the exporter decides per alert
  // whether it is attached to it.
  alerts_ = std::make_unique<GtkAlertPresenter>(window_);
  filePanels_ = std::make_unique<GtkFilePanels>(window_);
  exporter_ = std::make_unique<EditorExporter>(EditorExporter::Dependencies{
      *session_, image_, d_.settings, d_.workers, d_.archive, d_.clipboard, *alerts_, *filePanels_, d_.sounds,
      static_cast<EditorWindowControl&>(*this), d_.showDetectedTextHint});
  closer_ = std::make_unique<CloseFinalizer>(
      CloseFinalizer::Dependencies{*session_, d_.settings, static_cast<EditorWindowControl&>(*this), *exporter_});
  // currentImageLoaded assigns a new name for each image; this call provides one before the first
  // image arrives.
  exporter_->assignDefaultFileName();

  renderSettings_ = std::make_unique<EditorRenderSettings>();
  presets_ = std::make_unique<EditorPresetManager>(d_.settings);
  preparation_ = std::make_unique<EditorPreparation>(d_.settings, *presets_, *renderSettings_, image_);
  presetSelection_ = std::make_unique<PresetSelection>(d_.settings, *presets_, *preparation_, *renderSettings_);
  backgroundFiles_ = std::make_unique<BackgroundFiles>(d_.settings);
  // A plain pointer without ownership: backgroundFiles_ has to live for as long as the render
  // settings make use of it.
  renderSettings_->backgroundFiles = backgroundFiles_.get();
  annotationTools_ = std::make_unique<AnnotationTools>(AnnotationTools::Dependencies{
      d_.settings, *renderSettings_, *webView_, *session_, [this] {
        // The member is looked up when the callback runs, so a listener set after build() is still
        // reached, and having none is fine.
        if (annotationDefaultsChanged_) annotationDefaultsChanged_();
      }});
  sizing_ = std::make_unique<EditorWindowSizing>(static_cast<EditorCanvasHost&>(*this));
  zoom_ = std::make_unique<EditorZoom>(static_cast<EditorZoomHost&>(*this));
  textProcessor_ = std::make_unique<EditorTextProcessor>(
      d_.mainQueue, d_.workers, *session_, static_cast<TextProcessingHost&>(*this),
      static_cast<RecognizedTextSink&>(*this), d_.detectedTextHistory, d_.textProvider);
  // The two callbacks ask textProcessor_ at the time of the call, so a refresh works with the text
  // found by then. The second does nothing while no capture generation is active.
  styleRefresh_ = std::make_unique<EditorStyleRefresh>(EditorStyleRefresh::Dependencies{
      *session_, image_, *renderSettings_, d_.settings, *sizing_, d_.resourceDirectory,
      [this] { return recognizedText(); },
      [this] {
        if (auto generation = session_->activeCaptureGenerationID()) textProcessor_->sendRecognizedText(*generation);
      }});
  loader_ = std::make_unique<EditorCaptureLoader>(EditorCaptureLoader::Dependencies{
      d_.mainQueue, d_.workers, *session_, webView_->captureImageSchemeHandler(), image_, *renderSettings_,
      d_.settings, *sizing_, *styleRefresh_, d_.notifier, static_cast<EditorCaptureLoaderHost&>(*this),
      d_.loadTimeouts});

  // Wrapped in guard_, which the destructor invalidates before anything else, because these
  // handlers use parts that the destructor takes down one by one.
  canvas_->setBackgroundDoubleClickHandler(guard_.wrap([this] { copyAndClose(); }));
  canvas_->setVisibleAreaChangedHandler(guard_.wrap([this] { visibleAreaChanged(); }));
  renderSettings_->loadLocalDefaults(d_.settings);
  // Comes last because the session calls back into this controller, and those calls use parts such
  // as exporter_, annotationTools_ and loader_ without checking that they exist.
  session_->loadEditorShell(kShellLoadTimeout, false);
}

ImageEditorViewController::~ImageEditorViewController() {
  // Has to be first: a wrapped callback that ran after the resets below would reach parts that are
  // already gone.
  guard_.invalidate();
  // The recogniser is shared by every editor; what it loaded for this one may go.
  if (d_.textProvider) d_.textProvider->relax();
  // Tears the session down while the web view and the canvas it works with still exist.
  if (session_) session_->tearDownEditorSession();
  // The parts that refer to the session go first, the web view last.
  loader_.reset();
  styleRefresh_.reset();
  textProcessor_.reset();
  closer_.reset();
  exporter_.reset();
  filePanels_.reset();
  alerts_.reset();
  canvas_.reset();
  session_.reset();
  webView_.reset();
}

GtkWidget* ImageEditorViewController::widget() const { return canvas_->widget(); }

// Both pointers change together here and in windowClosed. The alert presenter and the file
// choosers are not told; they hold the window that was given to create().
void ImageEditorViewController::attachWindow(GtkWindow* window, EditorWindowControl* control) {
  window_ = window;
  windowControl_ = control;
}

// An editor becomes eligible for the reopen history once it has an image and has been shown, in
// either order: this covers the image that came first, currentImageLoaded the window that came
// first. Hiding the editor later does not take the eligibility away.
void ImageEditorViewController::setPresentedVisibly(bool visible) {
  presentedVisibly_ = visible;
  if (visible && image_.currentImage) eligibleForReopenHistory_ = true;
}

bool ImageEditorViewController::shellReady() const { return session_->shellReady(); }

// With the shell already loaded the callback runs at once, before this method returns, so callers
// must be ready for that. Otherwise the session keeps it until the outcome is known.
void ImageEditorViewController::addShellReadyCallback(std::function<void(bool)> callback) {
  if (session_->shellReady()) {
    callback(true);
    return;
  }
  session_->addShellReadyCallback(std::move(callback));
}

// Loading ------------------------------------------------------------------------------------------

void ImageEditorViewController::prepareForNewImage() {
  const auto outcome = preparation_->prepareForNewImage();
  PLOG_DEBUG("editor prepared with preset {}", outcome.presetName);
  // The selection is told which preset the preparation settled on, so that the title it shows and
  // the look in use agree.
  presetSelection_->preparedWith(outcome.presetName);
  // The image that follows is derived and styled with these settings; the page is not touched
  // before it arrives.
  renderSettings_->readControls(d_.settings, image_);
  session_->setAutoRedactEnabled(renderSettings_->autoRedactEnabled);
  // Drops an entry left over from an earlier picture. setPendingReopenEntry must therefore be
  // called after this method; called before it, the entry would be lost and the capture would load
  // as a new one.
  loader_->setPendingReopenEntry(std::nullopt);
}

void ImageEditorViewController::setPendingReopenEntry(ReopenEditorEntry entry) {
  loader_->setPendingReopenEntry(std::move(entry));
}

// Hands the entry's artifact file, if it has one, to the session, which then counts it among the
// editor's input artifacts. Without a pending entry nothing happens.
void ImageEditorViewController::reopenPresented() {
  const auto& entry = loader_->pendingReopenEntry();
  if (!entry) return;
  if (auto artifact = entry->artifactFile()) session_->adoptEditorInputArtifact(*artifact);
}

void ImageEditorViewController::applyReopenRenderSettings(const nlohmann::json& renderSettings) {
  // On failure the method leaves before the preset selection and the auto-redact switch are
  // touched, so both keep matching the look that stays in use.
  if (!preparation_->applyRenderSettings(renderSettings)) {
    PLOG_ERROR("the reopened screenshot's look could not be read; it shows with the current one");
    return;
  }
  // The look is the reopened one: a stored preset that differs from it must not take it over.
  const std::string& selected = presetSelection_->selectedTitle();
  // The default preset is built in and not looked up by title. A stored title may no longer be
  // found; that gives no preset, and the selection then moves to the new-preset entry just as it
  // does for a preset with different settings.
  const auto preset = selected == EditorPreparation::kDefaultPreset ? std::optional(presets_->builtInPreset())
                                                                    : presets_->find(selected);
  if (!preset || !renderSettings_->currentPreset().hasSameSettings(*preset)) {
    presetSelection_->choose(PresetSelection::kNewPreset, nullptr);
  }
  session_->setAutoRedactEnabled(renderSettings_->autoRedactEnabled);
}

void ImageEditorViewController::loadCapture(EditorCaptureLoadRequest request, LoadCompletion completion) {
  // These three belong to the previous picture. They are reset before the loader starts because
  // currentImageLoaded may set the eligibility again; a reset after the load would wipe that out
  // and keep the picture from the reopen history.
  textRecognitionStartedFor_.reset();
  eligibleForReopenHistory_ = false;
  didStoreReopenHistory_ = false;
  loader_->loadCapture(std::move(request), std::move(completion));
}

void ImageEditorViewController::loadLegacy(const std::filesystem::path& file, LoadCompletion completion) {
  // The same reset as in loadCapture, and before the load for the same reason.
  textRecognitionStartedFor_.reset();
  eligibleForReopenHistory_ = false;
  didStoreReopenHistory_ = false;
  loader_->loadLegacy(file, std::move(completion));
}

void ImageEditorViewController::setCapturePosition(std::optional<DesktopPoint> position) {
  sizing_->setCapturePosition(position);
}

void ImageEditorViewController::startTextRecognition() {
  const auto& generation = session_->activeCaptureGenerationID();
  // Recognition starts at most once per capture generation, so repeated calls for the same picture
  // do nothing. A new load or a terminated web process clears the mark and allows another start.
  if (!generation || textRecognitionStartedFor_ == generation) return;
  // Marked before the processing starts, so that a call arriving from within it is already turned
  // away.
  textRecognitionStartedFor_ = generation;
  textProcessor_->startDeferredCaptureProcessing(*generation);
}

void ImageEditorViewController::prepareTextRecognition() {
  if (d_.textProvider) d_.textProvider->prepare();
}

// The controls are read first because the style refresh works from renderSettings_ and would
// otherwise send the page the old values.
void ImageEditorViewController::refresh(bool reload) {
  renderSettings_->readControls(d_.settings, image_);
  session_->setAutoRedactEnabled(renderSettings_->autoRedactEnabled);
  styleRefresh_->refresh(reload);
}

void ImageEditorViewController::recomputeCurrentImage() {
  // The balance is taken over even without an image, so that image_ already holds the current
  // value when one is loaded.
  image_.insetBalanceValue = renderSettings_->insetBalanceValue;
  if (!image_.originalImage) return;
  // The new image may only be ready later; the page is given it from the completion, which is
  // dropped if this controller has gone by then.
  computeCurrentImage(image_, guard_.wrap([this] { loader_->initCurrentImage({}); }), smartWrapper());
}

void ImageEditorViewController::activateSmartWrapText() {
  if (!image_.originalImage) {
    PLOG_INFO("Smart wrap: the editor shows no image");
    return;
  }
  image_.smartWrapTextEnabled = true;
  // Each call flips the offset while smart wrap stays on, so invoking the command again switches
  // between two variants: from false, three calls give true, false, true.
  image_.useYOffset = !image_.useYOffset;
  computeCurrentImage(image_, guard_.wrap([this] { loader_->initCurrentImage({}); }), smartWrapper());
}

SmartWrapper ImageEditorViewController::smartWrapper() {
  // An empty wrapper tells computeCurrentImage that no text recognition is available for smart
  // wrapping.
  if (!d_.textProvider) return {};
  // The returned function uses this controller directly, so it must be called while the controller
  // lives. Only the result that comes back from the workers passes through guard_.
  return [this](EditorImageState&, const SmartWrapRequest& request, std::function<void()> done) {
    // The wrapper reads the pixels of the decoded image it is given, which it keeps alive.
    std::shared_ptr<const PixelBuffer> pixels(request.image, &request.image->pixels);
    computeSmartWrappedImage(
        d_.workers, d_.mainQueue, std::move(pixels), request.useYOffset, request.imageScale, request.borderColor,
        d_.textProvider, guard_.wrap([this, scale = request.imageScale, done](SmartWrapOutcome outcome) {
          // Without a wrapped picture the current image stays as it was, but done() still runs,
          // since the caller waits for it to show the image.
          if (!outcome.image) {
            done();
            return;
          }
          // A new object is made instead of changing the current one, whose pixels may still be
          // shared with work in progress, such as the text processing fed by currentImage().
          auto wrapped = std::make_shared<DecodedImage>();
          wrapped->pixels = *outcome.image;
          wrapped->pointWidth = outcome.pointWidth;
          wrapped->pointHeight = outcome.pointHeight;
          wrapped->scale = scale;
          image_.currentImage = std::move(wrapped);
          // The snapshot describes the image just replaced. It is cleared first and stays empty
          // when there is no artifact or its path cannot be turned into a URI.
          image_.activeEditorInputSnapshot.reset();
          if (outcome.artifact) {
            session_->adoptEditorInputArtifact(*outcome.artifact);
            // g_filename_to_uri returns newly allocated memory, which GCharPtr frees, or null on
            // failure.
            GCharPtr uri(g_filename_to_uri(outcome.artifact->c_str(), nullptr, nullptr));
            if (uri) {
              image_.activeEditorInputSnapshot =
                  EditorInputSnapshot::smartWrapArtifact(uri.get(), outcome.image->width(), outcome.image->height());
            }
          }
          // Last, because the completion hands image_ to the page and needs the new image and its
          // snapshot in place.
          done();
        }));
  };
}

// done runs only on success; when no picture is found or it cannot be read, the reason is logged
// and the caller hears nothing, so a button keeps what it shows.
void ImageEditorViewController::loadDesktopThumbnail(int pixels,
                                                     std::function<void(std::shared_ptr<GdkPixbuf>)> done) {
  std::string error;
  const auto file = backgroundFiles_->desktopPictureFile(&error);
  if (!file) {
    PLOG_INFO("no desktop picture for the background button: {}", error);
    return;
  }
  // The worker gets copies of the path and size and does not touch this controller. The result
  // goes back through a callback tied to the main queue and to guard_.
  d_.workers.run([file = file->string(), pixels, deliver = guard_.onMainQueue(d_.mainQueue, std::move(done))] {
    std::string failure;
    GdkPixbuf* raw = loadThumbnailPixbuf(file, pixels, &failure);
    if (!raw) {
      PLOG_WARNING("the desktop picture {} could not be read: {}", file, failure);
      return;
    }
    // The shared pointer takes over the reference held in raw, and the last copy to go drops it.
    deliver(std::shared_ptr<GdkPixbuf>(raw, g_object_unref));
  });
}

void ImageEditorViewController::backgroundChosen(const std::string& backgroundID) {
  // The desktop picture is looked up afresh (its cache stays: it is written only when missing).
  if (backgroundID == "desktop") backgroundFiles_->desktopChosen();
  // Stored after the lookup above has been renewed, so that a reader of the setting finds the
  // picture that goes with it.
  d_.settings.set("settings.background-id", backgroundID);
}

// With newFile false the custom background is merely selected again, and the cached copy of the
// file is kept.
void ImageEditorViewController::customBackgroundChanged(bool newFile) {
  if (newFile) {
    // A new file replaces the cached copy, and the page loads it under a new reference.
    backgroundFiles_->clearCutsomBackgroundFile();
    backgroundFiles_->newCustomFileChosen();
  }
  d_.settings.set("settings.background-id", std::string("custom"));
}

void ImageEditorViewController::resendStyleForced() { styleRefresh_->resendStyleForced(); }

void ImageEditorViewController::setShareButtonEnabled(bool enabled) {
  if (shareEnabledChanged_) shareEnabledChanged_(enabled);
}

// Returns nothing in two cases: the output is still being rendered, which the user is told in the
// bezel, or the file could not be written, which only goes to the log.
std::optional<std::filesystem::path> ImageEditorViewController::writeShareFile() {
  EditorImage image = session_->readyOutputImage();
  if (!image) {
    d_.notifier.showBezel(EditorSession::kRenderingText, "processing");
    return std::nullopt;
  }
  std::string name = fileName();
  // An empty export name would leave the shared file nameless, so the default name for dragged
  // files stands in.
  if (name.empty()) name = DragExport::defaultDragFileName();
  std::string error;
  auto file = DragExport::writeDragFile(*image, name, false, PrivateFolder::subfolder("share"), &error);
  if (!file) PLOG_ERROR("unable to write the picture to share: {}", error);
  return file;
}

void ImageEditorViewController::editorModeChanged(const std::string& mode) { annotationTools_->modeChanged(mode); }

void ImageEditorViewController::refreshInspectorGroups() { annotationTools_->refresh(); }

void ImageEditorViewController::annotationDefaultChanged(const std::string& event, const nlohmann::json& payload) {
  annotationTools_->defaultChangedByPage(event, payload);
}

bool ImageEditorViewController::restorePendingDocumentStateIfNeeded(const Uuid& generationID) {
  return loader_->restorePendingDocumentStateIfNeeded(generationID);
}

void ImageEditorViewController::fallbackToRawAfterRestorationFailure() { loader_->fallbackToRawAfterRestorationFailure(); }

void ImageEditorViewController::pageReinitialized() { loader_->pageReinitialized(); }

void ImageEditorViewController::webProcessTerminated() {
  // Lets startTextRecognition run again for the same generation after the page has been recovered;
  // with the mark left in place that call would return at once.
  textRecognitionStartedFor_.reset();
  loader_->webContentTerminated();
}

std::optional<EditorRenderContextSnapshot> ImageEditorViewController::currentRenderContext() const {
  return renderSettings_->renderContext(image_);
}

// Both are needed: presentedVisibly_ alone says what was last announced, not whether a window is
// attached.
bool ImageEditorViewController::editorVisible() const { return window_ && presentedVisibly_; }

void ImageEditorViewController::currentImageLoaded() {
  // A new capture starts without a tool or a selection, with this window's working defaults.
  annotationTools_->modeChanged(session_->pageEvents().currentEditorMode());
  annotationTools_->refresh();
  // Each image gets its own export file name, and the window its title.
  exporter_->assignDefaultFileName();
  if (presentedVisibly_) eligibleForReopenHistory_ = true;
}

const std::string& ImageEditorViewController::fileName() const { return exporter_->fileName(); }

void ImageEditorViewController::clearTextState() {
  textProcessor_->clearTextState();
  redactStatus_.clear();
}

RecognizedTextRects ImageEditorViewController::recognizedText() const {
  return {textProcessor_->redactRects(), textProcessor_->allTextRects()};
}

void ImageEditorViewController::processLegacyText(std::function<void()> done) {
  // Legacy documents are processed without a generation identifier, hence the nullopt. A
  // superseded run is not reported as a failure, as a newer one has taken its place. done runs
  // after success and failure alike, unless this controller has gone.
  textProcessor_->processText(std::nullopt, guard_.wrap([this, done](const std::optional<TextProcessingError>& error) {
    if (error && error->code != TextProcessingError::Code::superseded) {
      PLOG_ERROR("editor text processing failed: {}", error->description());
      session_->textRecognitionFailed(std::nullopt);
    }
    if (done) done();
  }));
}

std::optional<TextProcessingImage> ImageEditorViewController::currentImage() const {
  if (!image_.currentImage) return std::nullopt;
  // The pixels live as long as the image that holds them.
  std::shared_ptr<const PixelBuffer> pixels(image_.currentImage, &image_.currentImage->pixels);
  return TextProcessingImage{std::move(pixels), image_.currentImage->pointWidth};
}

bool ImageEditorViewController::isRecoveringVisibleEditor() const { return loader_->isRecoveringVisibleEditor(); }

DetectionRuleSwitches ImageEditorViewController::redactionRules() const {
  // Where nothing is stored, only e-mail addresses are redacted; the other three rules have to be
  // switched on.
  DetectionRuleSwitches rules;
  rules.emails = d_.settings.readBool("settings.auto-redact.emails", true);
  rules.creditCards = d_.settings.readBool("settings.auto-redact.credit-cards", false);
  rules.ipAddresses = d_.settings.readBool("settings.auto-redact.ip-addresses", false);
  rules.apiKeys = d_.settings.readBool("settings.auto-redact.api-keys", false);
  return rules;
}

void ImageEditorViewController::reloadLegacyDocument(const Uuid&) {
  // The document picks the text-recognition identifier up itself.
  styleRefresh_->loadLegacyDocument(styleRefresh_->strBase64());
}

void ImageEditorViewController::applyRedactColorChange() {
  // Takes over the new colour before the update is scheduled. Unlike refresh(), this does not go
  // through styleRefresh_.
  renderSettings_->readControls(d_.settings, image_);
  session_->scheduleDebouncedOutputUpdate();
}

// Canvas and window --------------------------------------------------------------------------------

void ImageEditorViewController::setCanvasSize(double width, double height) {
  // Rounded up so that a fraction of a pixel is not cut off at the right or bottom edge: 800.2
  // becomes 801.
  webView_->setCanvasSize(static_cast<int>(std::ceil(width)), static_cast<int>(std::ceil(height)));
}

std::optional<DesktopRect> ImageEditorViewController::windowFrame() const {
  if (!window_) return std::nullopt;
  // A placement hook, when set, takes the place of GTK's own answer here and in setWindowFrame.
  // GTK cannot tell or choose a window's global position on every platform; Wayland, for one, does
  // not let a client know it.
  if (placement_.frame) return placement_.frame();
  int x = 0, y = 0, width = 0, height = 0;
  gtk_window_get_position(window_, &x, &y);
  gtk_window_get_size(window_, &width, &height);
  return DesktopRect{double(x), double(y), double(width), double(height)};
}

void ImageEditorViewController::setWindowFrame(const DesktopRect& frame) {
  if (!window_) return;
  if (placement_.setFrame) {
    placement_.setFrame(frame);
    return;
  }
  // GTK needs a size of at least one pixel, and rounding can go below that: a height of 0.3 rounds
  // to 0 and is raised to 1.
  gtk_window_resize(window_, std::max(1, int(std::lround(frame.width))), std::max(1, int(std::lround(frame.height))));
  gtk_window_move(window_, int(std::lround(frame.x)), int(std::lround(frame.y)));
}

std::vector<MonitorArea> ImageEditorViewController::monitors() const {
  std::vector<MonitorArea> areas;
  // Prefers the display the window is on and falls back to the default one. Without a display the
  // list is empty, which callers have to expect.
  GdkDisplay* display = window_ ? gtk_widget_get_display(GTK_WIDGET(window_)) : gdk_display_get_default();
  if (!display) return areas;
  const int count = gdk_display_get_n_monitors(display);
  for (int i = 0; i < count; ++i) {
    GdkMonitor* monitor = gdk_display_get_monitor(display, i);
    GdkRectangle frame, work;
    gdk_monitor_get_geometry(monitor, &frame);
    // The work area leaves out panels and docks, so it can be smaller than the monitor. Each entry
    // holds the full frame first and the work area second.
    gdk_monitor_get_workarea(monitor, &work);
    areas.push_back({{double(frame.x), double(frame.y), double(frame.width), double(frame.height)},
                     {double(work.x), double(work.y), double(work.width), double(work.height)}});
  }
  return areas;
}

std::optional<DesktopPoint> ImageEditorViewController::pointerPosition() const {
  GdkDisplay* display = window_ ? gtk_widget_get_display(GTK_WIDGET(window_)) : gdk_display_get_default();
  // Each step depends on the one before, and a missing display, seat or pointer device ends in
  // nullopt.
  GdkSeat* seat = display ? gdk_display_get_default_seat(display) : nullptr;
  GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
  if (!pointer) return std::nullopt;
  int x = 0, y = 0;
  gdk_device_get_position(pointer, nullptr, &x, &y);
  return DesktopPoint{double(x), double(y)};
}

// Zoom ---------------------------------------------------------------------------------------------

double ImageEditorViewController::magnification() const { return webView_->displayZoom(); }
void ImageEditorViewController::setMagnification(double magnification) { webView_->setDisplayZoom(magnification); }
double ImageEditorViewController::visibleWidth() const { return canvas_->visibleWidth(); }
double ImageEditorViewController::visibleHeight() const { return canvas_->visibleHeight(); }
double ImageEditorViewController::canvasWidth() const { return webView_->canvasWidth(); }
double ImageEditorViewController::canvasHeight() const { return webView_->canvasHeight(); }
// The same value as magnification(): there is one zoom, and the web view holds it.
double ImageEditorViewController::zoomLevel() const { return webView_->displayZoom(); }

void ImageEditorViewController::setZoomButtonTitle(const std::string& title) {
  // Kept even when nobody listens yet, so the current title is not lost.
  zoomTitle_ = title;
  if (zoomTitleChanged_) zoomTitleChanged_(title);
}

void ImageEditorViewController::userZoom(void (EditorZoom::*command)()) {
  // Cleared before the command runs: if the zoom changes the visible area, visibleAreaChanged
  // would otherwise fit the picture again and undo what the user chose.
  fitFollowsWindow_ = false;
  (zoom_.get()->*command)();
}

void ImageEditorViewController::zoomIn() { userZoom(&EditorZoom::zoomIn); }
void ImageEditorViewController::zoomOut() { userZoom(&EditorZoom::zoomOut); }
void ImageEditorViewController::resetZoom() { userZoom(&EditorZoom::resetZoom); }
void ImageEditorViewController::zoom50() { userZoom(&EditorZoom::zoom50); }
void ImageEditorViewController::zoom200() { userZoom(&EditorZoom::zoom200); }

void ImageEditorViewController::zoomToFit(bool allowScaleUp) {
  // A fit asked for explicitly happens once and does not follow later changes of the window's
  // size.
  fitFollowsWindow_ = false;
  zoom_->zoomToFit(allowScaleUp);
}

void ImageEditorViewController::zoomToFitWithoutScaleUp() {
  zoom_->zoomToFit(false);
  // The window may still be growing to the size just asked for: the fit follows it until the
  // user zooms.
  fitFollowsWindow_ = true;
}

void ImageEditorViewController::visibleAreaChanged() {
  // If the picture was fitted to an area 600 wide and the window then grows to 900, it is fitted
  // again to 900. After a zoom command the flag is off and the zoom stays put.
  if (fitFollowsWindow_) zoom_->zoomToFit(false);
}

// Export commands ----------------------------------------------------------------------------------

void ImageEditorViewController::runExport(void (EditorExporter::*command)()) {
  // Nothing leaves an editor whose window has gone.
  if (!window_) return;
  (exporter_.get()->*command)();
}

// These five commands go through runExport and do nothing once windowClosed has cleared window_.
void ImageEditorViewController::copyImage() { runExport(&EditorExporter::copy); }
void ImageEditorViewController::save() { runExport(&EditorExporter::save); }
void ImageEditorViewController::saveAs() { runExport(&EditorExporter::saveAs); }
void ImageEditorViewController::copyOriginal() { runExport(&EditorExporter::copyOriginal); }
void ImageEditorViewController::saveOriginal() { runExport(&EditorExporter::saveOriginal); }

void ImageEditorViewController::copyAndClose() {
  if (window_) exporter_->doCopy(true, true);
}

// Differs from copyAndClose in the second argument, in reporting back through completion, and in
// not requiring a window.
void ImageEditorViewController::copyForWorkflow(CopyCompletion completion) {
  exporter_->doCopy(true, false, std::move(completion));
}

void ImageEditorViewController::takeSnapshot(bool saveCache, ScreenshotCallback callback) {
  webView_->getScreenshot(saveCache, std::move(callback));
}

// Web view -----------------------------------------------------------------------------------------

void ImageEditorViewController::cancelOperation() {
  // The page gets the first chance to use the cancel key, for instance to end something of its
  // own; only when it reports the key as unhandled is the editor asked to close.
  webView_->handleCancelOperation(guard_.wrap([this](bool handled) {
    if (!handled) performClose();
  }));
}

void ImageEditorViewController::performClose() {
  // Only passes the request on; whether the window really closes is up to the listener.
  // closeWindow() is the call that goes to the window.
  if (closeRequested_) closeRequested_();
}

bool ImageEditorViewController::shouldAllowUserClose() { return closer_->shouldAllowUserClose(eligibleForReopenHistory_); }

void ImageEditorViewController::pointerLeftView(bool optionKeyAlone) {
  if (!session_->pageEvents().webViewMouseDown()) return;
  // The page hears the button go up only once the drag is over; until then the press counts as
  // the start of a drag out of the window.
  d_.sounds.play(SoundName::purr);
  // The key's state on leaving the view decides for the whole drag. Both values are stored because
  // dragEnded needs them later, when the key may have been released.
  dragOptionHeld_ = optionKeyAlone;
  dragCompressed_ = exporter_->compressionFor(optionKeyAlone);
  webView_->startDragImage(dragCompressed_);
}

EditorImage ImageEditorViewController::dragOutputImage() { return session_->dragOutputImage(); }

void ImageEditorViewController::dragEnded(bool copied) { exporter_->dragEnded(copied, dragCompressed_, dragOptionHeld_); }

// Window control -----------------------------------------------------------------------------------

bool ImageEditorViewController::hasWindow() const { return window_ && windowControl_ && windowControl_->hasWindow(); }

void ImageEditorViewController::freezeInput() {
  if (windowControl_) windowControl_->freezeInput();
}

void ImageEditorViewController::unfreezeInput() {
  if (windowControl_) windowControl_->unfreezeInput();
}

void ImageEditorViewController::hideForClosing() {
  // Set even without a window control, so that editorVisible() already answers false while the
  // window is being hidden.
  presentedVisibly_ = false;
  if (windowControl_) windowControl_->hideForClosing();
}

void ImageEditorViewController::closeWindow() {
  if (windowControl_) windowControl_->closeWindow();
}

// Without a window control the editor counts as invisible, whereas optionKeyHeld() and hasWindow()
// answer false in that case.
bool ImageEditorViewController::isInvisible() const { return !windowControl_ || windowControl_->isInvisible(); }

bool ImageEditorViewController::optionKeyHeld() const { return windowControl_ && windowControl_->optionKeyHeld(); }

void ImageEditorViewController::bringToFront() {
  if (windowControl_) windowControl_->bringToFront();
}

void ImageEditorViewController::setTitle(const std::string& title) {
  if (windowControl_) windowControl_->setTitle(title);
}

// Tear-down ----------------------------------------------------------------------------------------

void ImageEditorViewController::tearDown() { session_->tearDownEditorSession(); }

void ImageEditorViewController::recordInReopenHistory() {
  const auto& rawFile = loader_->rawFileURL();
  // Needs a history, a picture that was shown and a raw file to reopen from. The stored flag
  // limits this to one entry per loaded picture.
  if (!d_.reopenHistory || !eligibleForReopenHistory_ || didStoreReopenHistory_ || !rawFile) return;
  didStoreReopenHistory_ = true;
  ClosedEditorState closed;
  closed.rawFile = *rawFile;
  closed.cachedDocumentState = session_->cachedDocumentState();
  closed.finalizedHistoryContext = session_->output().finalizedHistoryContext();
  closed.currentContext = renderSettings_->renderContext(image_);
  closed.currentRenderSettings = renderSettings_->renderSettingsJSON(image_);
  ReopenEditorEntry entry = makeReopenEntry(*d_.reopenHistory, closed);
  PLOG_DEBUG("reopen history: screenshot {} recorded {}", entry.sequence,
             entry.documentState ? "with its annotations" : "without annotations");
  // The entry owns its smart-wrap file now; the editor's other files are not needed any more.
  if (auto artifact = entry.artifactFile()) session_->releaseEditorInputArtifact(*artifact);
  // Must follow the release above, or the file that now belongs to the entry would be deleted with
  // the rest.
  session_->deleteEditorInputArtifacts();
  // The entry is moved from here, so whatever is needed from it has to be read earlier. What add()
  // returns for the entries pushed out tells which files to delete.
  deleteEvictedFiles(d_.reopenHistory->add(std::move(entry)), PrivateFolder::path());
}

void ImageEditorViewController::windowClosed() {
  // First, because the entry is built from the session's cached document state and its artifacts,
  // which must still be there.
  recordInReopenHistory();
  // An editor closed without a finalization archives what it last showed.
  if (image_.currentImage) closer_->viewWillDisappear();
  // Cleared only after the closer has run, since it reaches the window through this controller.
  // From here on the export commands and window calls do nothing.
  window_ = nullptr;
  windowControl_ = nullptr;
  presentedVisibly_ = false;
  // Last, once the history entry and the archiving above have taken what they need from the
  // session.
  session_->tearDownAfterWindowClose();
}

}  // namespace pictova
