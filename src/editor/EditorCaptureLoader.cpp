/*
 * Brings a screenshot into the editor page and gets it back there after a failure. The usual path
 * prepares the image, derives the current one, reads settings and size, registers PNG bytes under
 * a generation ID and sends the page a script naming their URL. The legacy path hands the image to
 * a document as base64 text instead. Asynchronous steps of the usual path compare their generation
 * with the session's active one and drop out when a newer load has replaced it.
 * pendingReopenEntry_ and pendingRestorationState_ carry a reopened or recovered document across
 * these steps until it can be restored.
 */
#include "editor/EditorCaptureLoader.h"

#include <chrono>
#include <cmath>
#include <fstream>
#include <iterator>

#include <glib.h>

#include "editor/CaptureImageSources.h"
#include "editor/EditorNotifier.h"
#include "editor/EditorPageScripts.h"
#include "editor/EditorRenderSettings.h"
#include "editor/EditorSession.h"
#include "editor/EditorWindowSizing.h"
#include "foundation/Log.h"
#include "foundation/MainQueue.h"
#include "foundation/NumberText.h"
#include "foundation/SettingsStore.h"
#include "foundation/WorkerPool.h"
#include "image/EditorImageState.h"
#include "image/CapturePngEncoder.h"
#include "image/ImageCrop.h"

namespace pictova {

namespace {

using Clock = std::chrono::steady_clock;

std::string elapsedSince(Clock::time_point start) {
  return formatDouble(std::chrono::duration<double>(Clock::now() - start).count()) + "s";
}

std::string toBase64(const std::uint8_t* data, std::size_t size) {
  gchar* text = g_base64_encode(data, size);
  std::string result = text ? text : "";
  g_free(text);
  return result;
}

// The page's copy of an image derived from the capture (cropped, say). The page decodes it once,
// at once, so the capture encoding (no interlacing, libdeflate's fastest level, several times
// quicker to make and to decode) serves it better than the smaller export encoding.
std::optional<std::vector<std::uint8_t>> encodeForPage(const DecodedImage& image) {
  CapturePngEncoder encoder;
  // An empty result counts as failure and becomes nullopt. The bytes are copied into a vector of
  // their own while the encoder still exists, so the caller does not depend on its lifetime.
  const auto bytes = encoder.encode(image.pixels, image.scale);
  if (bytes.empty()) return std::nullopt;
  return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

nlohmann::json rectsJSON(const std::vector<TextRect>& rects) {
  // Starts as an explicit array so that an empty list is serialised as [] and not as null, the
  // value of a default-constructed json.
  nlohmann::json array = nlohmann::json::array();
  for (const auto& r : rects) array.push_back({{"x", r.x}, {"y", r.y}, {"width", r.width}, {"height", r.height}});
  return array;
}

}  // namespace

EditorCaptureLoader::EditorCaptureLoader(Dependencies dependencies) : d_(dependencies) {}

EditorCaptureLoader::~EditorCaptureLoader() { guard_.invalidate(); }

// Capture load ---------------------------------------------------------------------------------------

void EditorCaptureLoader::loadCapture(EditorCaptureLoadRequest request, Completion completion) {
  if (!d_.session.shellReady()) {
    PLOG_ERROR("editor capture load without a ready page shell");
    if (completion) completion(EditorCaptureLoadError::shellUnavailable);
    return;
  }
  d_.session.setActiveCaptureTrace(request.trace);
  activeTrace_ = request.trace;
  if (request.trace) request.trace->recordEvent("editorLoadStarted");
  const Uuid generation = Uuid::generate();
  // The session takes the completion here, before the steps that can fail, because later failures
  // are reported through failCaptureLoad with this generation and not by calling the completion
  // directly.
  d_.session.beginCaptureLoad(generation, d_.timeouts.captureLoad, std::move(completion));
  d_.image.resolvedCropPixelRect.reset();
  d_.image.activeEditorInputSnapshot.reset();
  isRecoveringVisibleEditor_ = false;
  d_.host.clearTextState();
  rawFileURL_ = request.file;

  if (request.prepared) {
    applyPrepared(request.file, *request.prepared);
    continueCaptureLoad(generation);
    return;
  }
  const auto started = Clock::now();
  const std::filesystem::path file = request.file;
  prepareCaptureImage(d_.workers, file, guard_.wrap([this, generation, file, started](
                                                        std::optional<PreparedCaptureImage> prepared) {
    PLOG_DEBUG("editor image preparation elapsed: {}", elapsedSince(started));
    if (d_.session.activeCaptureGenerationID() != generation) return;
    if (!prepared) {
      d_.session.failCaptureLoad(generation, EditorCaptureLoadError::imageUnavailable);
      return;
    }
    applyPrepared(file, *prepared);
    continueCaptureLoad(generation);
  }));
}

void EditorCaptureLoader::applyPrepared(const std::filesystem::path& file, const PreparedCaptureImage& prepared) {
  applyOriginalImageAnalysis(d_.image, prepared);
  // The balance switch decides whether the frame found around the capture is evened out.
  d_.image.insetBalanceValue = d_.store.readBool("settings.inset-balance", true);
  d_.image.originalImage = prepared.image;
  d_.image.rawPNGData = prepared.originalPNGData;
  d_.image.currentPath = file.string();
  // The former current image belongs to the previous capture. It stays empty until
  // computeCurrentImage or the reopen input sets a new one, and startImageTransport fails the load
  // if none has appeared.
  d_.image.currentImage.reset();
  d_.host.currentImageLoaded();
}

void EditorCaptureLoader::prepareSettingsAndSize() {
  // The controls are read first, since both the redaction switch passed to the session and the
  // sizing depend on them. This must run before startImageTransport, whose script takes its style
  // and watermark from the same settings.
  d_.settings.readControls(d_.store, d_.image);
  d_.session.setAutoRedactEnabled(d_.settings.autoRedactEnabled);
  d_.sizing.updateForLoad(d_.settings, d_.image);
}

void EditorCaptureLoader::continueCaptureLoad(const Uuid& generationID) {
  const auto started = Clock::now();
  if (pendingReopenEntry_) {
    // A reopened screenshot: its own look and the image it was derived to, not today's defaults.
    d_.host.applyReopenRenderSettings(pendingReopenEntry_->renderSettings);
    d_.image.insetBalanceValue = d_.store.readBool("settings.inset-balance", true);
    resolveReopenInput();
    PLOG_DEBUG("editor current image preparation elapsed: {}", elapsedSince(started));
    prepareSettingsAndSize();
    startImageTransport(generationID);
    return;
  }
  computeCurrentImage(d_.image, guard_.wrap([this, generationID, started] {
    PLOG_DEBUG("editor current image preparation elapsed: {}", elapsedSince(started));
    if (d_.session.activeCaptureGenerationID() != generationID) return;
    prepareSettingsAndSize();
    startImageTransport(generationID);
  }));
}

void EditorCaptureLoader::startImageTransport(const Uuid& generationID) {
  const auto& current = d_.image.currentImage;
  if (!current) {
    d_.session.failCaptureLoad(generationID, EditorCaptureLoadError::imageUnavailable);
    return;
  }
  // The pointers are equal only when the current image is the original object itself, not a copy
  // with the same pixels. The two tests on rawPNGData cover an absent optional and an optional
  // that holds a null pointer.
  if (d_.image.rawPNGData && *d_.image.rawPNGData && current == d_.image.originalImage) {
    // The capture file's own bytes: no second encoding.
    d_.captureImageSources.registerSource(generationID, *d_.image.rawPNGData);
    sendLoadCapture(generationID);
    return;
  }
  // The worker holds its own shared pointer and does not touch d_.image, which a new load may
  // change while the encoding runs.
  std::shared_ptr<const DecodedImage> image = current;
  d_.workers.submit(
      [image]() -> std::optional<std::vector<std::uint8_t>> {
        const auto started = Clock::now();
        auto bytes = encodeForPage(*image);
        PLOG_DEBUG("editor derived PNG encode elapsed: {}", elapsedSince(started));
        return bytes;
      },
      guard_.wrap([this, generationID](std::optional<std::vector<std::uint8_t>> bytes) {
        if (d_.session.activeCaptureGenerationID() != generationID) return;
        if (!bytes) {
          d_.session.failCaptureLoad(generationID, EditorCaptureLoadError::imageEncodingFailed);
          return;
        }
        // The bytes are registered before the script goes out, so the URL it names can already be
        // answered when the page fetches it.
        d_.captureImageSources.registerSource(
            generationID, std::make_shared<const std::vector<std::uint8_t>>(std::move(*bytes)));
        sendLoadCapture(generationID);
      }));
}

void EditorCaptureLoader::sendLoadCapture(const Uuid& generationID) {
  const auto& image = *d_.image.currentImage;
  // A revision of its own, so that the render context of what is loaded is on record.
  const std::uint64_t revision = d_.image.activeEditorInputSnapshot ? d_.session.beginOutputRevision()
                                                                    : d_.session.latestRequestedOutputRevision();
  const RecognizedTextRects text = d_.host.recognizedText();
  std::vector<TextRect> redactRects;
  std::vector<TextRect> textRects = text.all;
  // With automatic redaction on, sensitive rectangles are sent only as redactRects; with it off
  // they join the ordinary text. Given 5 ordinary and 2 sensitive rectangles, on sends 5 textRects
  // and 2 redactRects, off sends 7 and none.
  if (d_.settings.autoRedactEnabled) {
    redactRects = text.sensitive;
  } else {
    textRects.insert(textRects.end(), text.sensitive.begin(), text.sensitive.end());
  }
  std::string script;
  try {
    nlohmann::json payload{
        {"generationID", generationID.string()},
        {"outputRevision", revision},
        {"imageURL", EditorPageScripts::captureImageURL(generationID)},
        {"width", image.pointWidth},
        {"height", image.pointHeight},
        {"scale", d_.image.imageScale},
        {"style", d_.settings.styleSheet(image.pointWidth, image.pointHeight)},
        {"watermark", d_.settings.shownWatermark()},
        {"redactRects", rectsJSON(redactRects)},
        {"textRects", rectsJSON(textRects)},
    };
    payload.update(d_.settings.annotationDefaultsPayload(d_.store));
    script = EditorPageScripts::loadCapture(payload);
  } catch (const nlohmann::json::exception& error) {
    PLOG_ERROR("unable to serialise the capture payload: {}", error.what());
    d_.session.failCaptureLoad(generationID, EditorCaptureLoadError::javaScriptFailed);
    return;
  }
  if (activeTrace_) activeTrace_->recordEvent("imageTransportReady");
  // The page may still show the previous image until the script has run, so its loaded mark and
  // cached screenshot are dropped first; otherwise an old picture could pass for the new capture.
  d_.session.page().markPageNotLoaded();
  d_.session.page().discardCachedScreenshot();
  d_.session.scheduleCaptureReadyTimeout(generationID, d_.timeouts.loadCaptureSent);
  d_.session.page().evaluateJavaScript(script, guard_.wrap([this, generationID](ScriptResult result) {
    // Only a failed script is handled here: one that ran without error does not complete the load
    // by itself. A failure that belongs to an older generation is ignored.
    if (!result.failed() || d_.session.activeCaptureGenerationID() != generationID) return;
    PLOG_ERROR("loadCapture failed in the page: {}", *result.error);
    d_.session.failCaptureLoad(generationID, EditorCaptureLoadError::javaScriptFailed);
  }));
}

// Legacy route ---------------------------------------------------------------------------------------

void EditorCaptureLoader::loadLegacy(const std::filesystem::path& file, Completion completion) {
  PLOG_DEBUG("load image");
  const auto started = Clock::now();
  rawFileURL_ = file;
  auto prepared = prepareCaptureImageNow(file);
  if (!prepared) {
    PLOG_DEBUG("load image fail");
    if (completion) completion(EditorCaptureLoadError::imageUnavailable);
    return;
  }
  PLOG_DEBUG("editor image decode elapsed: {}", elapsedSince(started));
  activeTrace_.reset();
  d_.session.beginLegacyLoad(d_.timeouts.legacyLoad,
                             [this, alive = guard_.token(), completion = std::move(completion)](
                                 std::optional<EditorCaptureLoadError> error) {
                               // The lambda holds a plain pointer to the loader, so it checks the
                               // guard's token before using it, and drops the completion as well
                               // when the loader is gone.
                               if (!WeakGuard::isAlive(alive)) return;
                               if (!error) d_.host.zoomToFitWithoutScaleUp();
                               if (completion) completion(error);
                             });
  d_.host.clearTextState();
  // The file is read again for the document, so the decoded bytes are not kept.
  prepared->originalPNGData.reset();
  applyPrepared(file, *prepared);
  PLOG_DEBUG("editor original image processing elapsed: {}", elapsedSince(started));
  computeCurrentImage(d_.image, guard_.wrap([this, started] {
    PLOG_DEBUG("editor current image preparation elapsed: {}", elapsedSince(started));
    initCurrentImage(guard_.wrap([started] {
      PLOG_DEBUG("editor current image initialization elapsed: {}", elapsedSince(started));
      PLOG_DEBUG("editor load image elapsed before zoom: {}", elapsedSince(started));
    }));
  }));
}

void EditorCaptureLoader::initCurrentImage(std::function<void()> completion) {
  if (!d_.image.currentImage) return;
  // With a ready shell and an active generation, the image is refreshed in the page that is
  // already there; otherwise a whole legacy document is loaded. When the refresh fails, the
  // completion is passed on to the recovery.
  if (d_.session.shellReady() && d_.session.activeCaptureGenerationID()) {
    startGeneration(guard_.wrap([this, completion](std::optional<EditorCaptureLoadError> error) {
      if (error) {
        PLOG_ERROR("persistent editor refresh failed: {}", toString(*error));
        recoverVisibleEditor(*error, std::nullopt, completion);
        return;
      }
      d_.host.zoomToFitWithoutScaleUp();
      if (completion) completion();
    }));
    return;
  }
  const auto started = Clock::now();
  const auto base64 = base64EncodedCurrentImage();
  d_.settings.readControls(d_.store, d_.image);
  if (auto size = d_.sizing.updateForLoad(d_.settings, d_.image)) {
    PLOG_DEBUG("ratio: {}", formatDouble(size->ratio));
    PLOG_DEBUG("image dimension: {} x {}", formatDouble(d_.image.currentImage->pointWidth),
               formatDouble(d_.image.currentImage->pointHeight));
    PLOG_DEBUG("bg dimension: {} x {}", formatDouble(size->bgWidth), formatDouble(size->bgHeight));
  }
  d_.styleRefresh.loadLegacyDocument(base64);
  PLOG_DEBUG("editor initial WebView render scheduled elapsed: {}", elapsedSince(started));
  // The completion follows the text processing, not the end of the document's load; that outcome
  // goes to the callback given to beginLegacyLoad.
  d_.host.processLegacyText([started, completion] {
    PLOG_DEBUG("editor text processing elapsed: {}", elapsedSince(started));
    if (completion) completion();
  });
}

// Sends the current image again without deriving it anew, so a cropped or wrapped image stays as
// it is. Even the same image gets a new generation, which lets late answers for the previous one
// be recognised as old.
void EditorCaptureLoader::startGeneration(Completion done) {
  if (!d_.image.currentImage || !d_.session.shellReady()) {
    done(EditorCaptureLoadError::shellUnavailable);
    return;
  }
  const Uuid generation = Uuid::generate();
  d_.session.beginCaptureLoad(generation, d_.timeouts.captureLoad, std::move(done));
  prepareSettingsAndSize();
  startImageTransport(generation);
}

std::optional<std::string> EditorCaptureLoader::base64EncodedCurrentImage() const {
  const auto& current = d_.image.currentImage;
  if (!current) return std::nullopt;
  // The sources are tried in order: PNG bytes in memory, the capture file, then a fresh encoding.
  // A derived image skips the first two, because they hold the capture as it was before the
  // change.
  if (current == d_.image.originalImage) {
    const auto started = Clock::now();
    if (d_.image.rawPNGData && *d_.image.rawPNGData) {
      const auto& bytes = **d_.image.rawPNGData;
      auto text = toBase64(bytes.data(), bytes.size());
      PLOG_DEBUG("editor base64 from captured PNG elapsed: {}", elapsedSince(started));
      return text;
    }
    if (rawFileURL_) {
      std::ifstream in(*rawFileURL_, std::ios::binary);
      std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      // A file that could not be opened leaves the stream failed, so neither test holds; an empty
      // file passes here and is turned away by the next check. Both cases go on to encode the
      // decoded image below.
      if (in.good() || in.eof()) {
        if (!bytes.empty()) {
          auto text = toBase64(bytes.data(), bytes.size());
          PLOG_DEBUG("editor base64 from captured PNG elapsed: {}", elapsedSince(started));
          return text;
        }
      }
      PLOG_ERROR("unable to base64 encode captured PNG directly: {} could not be read", rawFileURL_->string());
    }
  }
  const auto started = Clock::now();
  auto bytes = encodeForPage(*current);
  if (!bytes) return std::nullopt;
  auto text = toBase64(bytes->data(), bytes->size());
  PLOG_DEBUG("editor base64 PNG encode elapsed: {}", elapsedSince(started));
  return text;
}

// Recovery -------------------------------------------------------------------------------------------

void EditorCaptureLoader::useOriginalImage() {
  // Sharing the pointer instead of copying the image lets startImageTransport and
  // base64EncodedCurrentImage recognise the capture and reuse its own PNG bytes. The crop and
  // smart wrap are cleared with it, so that the state describes an unchanged image.
  d_.image.currentImage = d_.image.originalImage;
  d_.image.resolvedCropPixelRect.reset();
  d_.image.activeEditorInputSnapshot = EditorInputSnapshot::raw();
  d_.image.smartWrapTextEnabled = false;
}

// Expects pendingReopenEntry_ to be set. Each case either sets the current image with its snapshot
// and saved document and returns, or breaks out to the raw fallback at the end, which drops the
// annotations.
void EditorCaptureLoader::resolveReopenInput() {
  const EditorInputSnapshot input = pendingReopenEntry_->editorInput;
  const auto& original = d_.image.originalImage;
  const auto accept = [this, &input](std::shared_ptr<const DecodedImage> image) {
    d_.image.currentImage = std::move(image);
    d_.image.activeEditorInputSnapshot = input;
    pendingRestorationState_ = pendingReopenEntry_->documentState;
  };
  switch (input.kind) {
    case EditorInputSnapshot::Kind::raw:
      useOriginalImage();
      pendingRestorationState_ = pendingReopenEntry_->documentState;
      return;
    case EditorInputSnapshot::Kind::smartWrapArtifact: {
      const auto file = pendingReopenEntry_->artifactFile();
      if (!original || !file || input.pixelWidth <= 0 || input.pixelHeight <= 0) break;
      DecodeResult decoded = decodeImageFile(*file);
      if (!decoded || decoded.image->pixels.width() != input.pixelWidth ||
          decoded.image->pixels.height() != input.pixelHeight) {
        break;
      }
      auto wrapped = std::make_shared<DecodedImage>(std::move(*decoded.image));
      wrapped->scale = d_.image.imageScale;
      // The point size follows from the capture's scale: 1600 pixels at scale 2 give 800 points.
      // restorePendingDocumentStateIfNeeded later compares this size with the one in the saved
      // document.
      wrapped->pointWidth = input.pixelWidth / d_.image.imageScale;
      wrapped->pointHeight = input.pixelHeight / d_.image.imageScale;
      d_.image.resolvedCropPixelRect.reset();
      accept(std::move(wrapped));
      return;
    }
    case EditorInputSnapshot::Kind::crop: {
      const ImageRect& r = input.pixelRect;
      // The rectangle must lie wholly inside the original: in an image 1000 pixels wide, x 300
      // with width 700 is accepted and width 701 is refused.
      if (!original || !(r.x >= 0 && r.y >= 0 && r.width > 0 && r.height > 0 &&
                         r.x + r.width <= original->pixels.width() && r.y + r.height <= original->pixels.height())) {
        break;
      }
      // The saved rectangle is in pixels and is divided by the scale for cropImage: at scale 2,
      // origin 200,100 with size 800 by 600 becomes origin 100,50 with size 400 by 300. The
      // resolved crop keeps the pixel values.
      const double s = d_.image.imageScale;
      auto cropped = cropImage(*original, ImageRect{r.x / s, r.y / s, r.width / s, r.height / s});
      if (!cropped) break;
      d_.image.resolvedCropPixelRect = r;
      d_.image.smartWrapTextEnabled = false;
      accept(std::move(cropped));
      return;
    }
  }
  fallbackToRawReopenInput();
}

void EditorCaptureLoader::fallbackToRawReopenInput() {
  PLOG_ERROR("saved editor input is unavailable; reopening raw screenshot without annotations");
  makePendingReopenRaw();
  pendingRestorationState_.reset();
  useOriginalImage();
}

void EditorCaptureLoader::makePendingReopenRaw() {
  // The artifact is removed while the entry still names it. The error_code overload keeps a file
  // that cannot be removed from throwing.
  if (auto artifact = pendingReopenEntry_->artifactFile()) {
    std::error_code ignored;
    std::filesystem::remove(*artifact, ignored);
  }
  pendingReopenEntry_ = pendingReopenEntry_->rawOnly();
}

void EditorCaptureLoader::recoverVisibleEditor(EditorCaptureLoadError after,
                                               std::optional<AuthoritativeEditorOutput> preferredOutput,
                                               std::function<void()> completion) {
  if (d_.session.disappeared() || !d_.host.editorVisible() || !d_.image.currentImage) return;
  // One recovery runs at a time: a second one would reload the shell under the first, so the call
  // is dropped together with its completion.
  if (isRecoveringVisibleEditor_) {
    PLOG_INFO("editor recovery already in progress: {}", toString(after));
    return;
  }
  isRecoveringVisibleEditor_ = true;
  std::optional<AuthoritativeEditorOutput> output = std::move(preferredOutput);
  const auto& active = d_.session.activeCaptureGenerationID();
  // Without a preferred output, the session's own is used only if it belongs to the active
  // generation, since its annotations would not fit another image. It is copied before the route
  // is ended below.
  if (!output && active && d_.session.output().authoritativeEditorOutput() &&
      d_.session.output().authoritativeEditorOutput()->generationID == *active) {
    output = d_.session.output().authoritativeEditorOutput();
  }
  if (active) d_.session.endPageShellRoute(*active);
  d_.captureImageSources.removeAllSources();
  if (!d_.session.page().isPageLoaded()) d_.session.page().cancelPendingScreenshots();

  d_.session.loadEditorShell(d_.timeouts.shellReload, false, guard_.wrap([this, output, completion](bool ready) {
    if (!ready) {
      finishVisibleEditorRecovery(completion);
      return;
    }
    if (output) {
      // The output belongs to the image shown now (a new image starts a new generation), so the
      // image stays and its annotations come back after the load.
      pendingRestorationState_ = output->documentState;
    } else {
      pendingRestorationState_.reset();
      useOriginalImage();
    }
    startGeneration(guard_.wrap([this, completion](std::optional<EditorCaptureLoadError> error) {
      if (error) {
        PLOG_ERROR("persistent editor recovery failed: {}", toString(*error));
        // isRecoveringVisibleEditor_ stays set during the change to the legacy document, so a page
        // that dies in between does not start a second recovery.
        finishVisibleEditorRecovery(completion);
        return;
      }
      isRecoveringVisibleEditor_ = false;
      d_.host.zoomToFitWithoutScaleUp();
      if (completion) completion();
    }));
  }));
}

// The last resort of a recovery: shows the current image through the legacy document, which does
// not go through the page shell. On failure the user gets a bezel and the completion is not run.
void EditorCaptureLoader::finishVisibleEditorRecovery(std::function<void()> completion) {
  auto fail = [this](EditorCaptureLoadError error) {
    isRecoveringVisibleEditor_ = false;
    PLOG_ERROR("editor recovery failed: {}", toString(error));
    d_.notifier.showBezel(kRecoveryFailedText, "no-image");
  };
  if (!d_.image.currentImage) {
    fail(EditorCaptureLoadError::imageUnavailable);
    return;
  }
  auto base64 = base64EncodedCurrentImage();
  if (!base64) {
    if (auto active = d_.session.activeCaptureGenerationID()) d_.session.endPageShellRoute(*active);
    fail(EditorCaptureLoadError::imageEncodingFailed);
    return;
  }
  d_.session.beginLegacyLoad(d_.timeouts.legacyLoad, guard_.wrap([this, fail, completion](
                                                                 std::optional<EditorCaptureLoadError> error) {
    if (error) {
      fail(*error);
      return;
    }
    isRecoveringVisibleEditor_ = false;
    d_.host.zoomToFitWithoutScaleUp();
    if (completion) completion();
  }));
  d_.settings.readControls(d_.store, d_.image);
  d_.sizing.updateWebViewSize(d_.settings, d_.image);
  d_.styleRefresh.loadLegacyDocument(base64);
}

void EditorCaptureLoader::webContentTerminated() {
  PLOG_ERROR("the editor's web process ended");
  d_.session.page().markPageNotLoaded();
  d_.session.page().cancelPendingScreenshots();
  const auto active = d_.session.activeCaptureGenerationID();
  // A load still waiting is failed, so that its caller can choose another way. A visible image
  // starts a recovery, which loads a new shell itself, hence the return. Otherwise only the route
  // is ended. The first and last cases go on to reload the shell below.
  if (active && d_.session.captureLoadPending() && !isRecoveringVisibleEditor_) {
    // Whoever loads the capture decides what comes next (the legacy route).
    d_.session.failCaptureLoad(*active, EditorCaptureLoadError::webContentTerminated);
    d_.session.endPageShellRoute(*active);
  } else if (d_.image.currentImage && d_.host.editorVisible() && !d_.session.disappeared()) {
    if (isRecoveringVisibleEditor_) {
      // The recovery's own page died: its shell load or capture load fails by its time limit.
      PLOG_INFO("editor recovery already in progress: {}", toString(EditorCaptureLoadError::webContentTerminated));
      return;
    }
    recoverVisibleEditor(EditorCaptureLoadError::webContentTerminated, std::nullopt, {});
    return;
  } else if (active) {
    d_.session.endPageShellRoute(*active);
  }
  if (d_.session.disappeared()) return;
  // An editor not on screen keeps a working page for its next image.
  d_.captureImageSources.removeAllSources();
  d_.session.loadEditorShell(d_.timeouts.shellReload, false, [](bool ready) {
    if (!ready) PLOG_ERROR("the editor page shell did not come back after its web process ended");
  });
}

// Session host hooks ---------------------------------------------------------------------------------

bool EditorCaptureLoader::restorePendingDocumentStateIfNeeded(const Uuid& generationID) {
  // True means that what the page shows is being taken care of, by the restoration or by sending
  // the raw capture. Without a pending state the answer is false.
  if (!pendingRestorationState_) return false;
  // Taken out and cleared first, so a saved state is tried once and a fallback load that comes
  // back here finds nothing pending.
  EditorDocumentState state = std::move(*pendingRestorationState_);
  pendingRestorationState_.reset();
  // A half-restored picture is worse than the plain one: anything off falls back to the capture.
  if (!isValidDocumentState(state)) {
    PLOG_ERROR("saved editor document is not valid; presenting raw screenshot");
    fallbackToRawAfterRestorationFailure();
    return true;
  }
  const auto& current = d_.image.currentImage;
  const auto& size = state.state.at("imageSize");
  // Differences up to half a point are accepted: a saved width of 800 matches 800.4 but not 800.6.
  // The validity check has to come before this, because at() throws on a missing key.
  if (!current || std::fabs(current->pointWidth - size.at("width").get<double>()) > 0.5 ||
      std::fabs(current->pointHeight - size.at("height").get<double>()) > 0.5) {
    PLOG_ERROR("saved document dimensions do not match the selected editor input");
    fallbackToRawAfterRestorationFailure();
    return true;
  }
  return d_.session.beginRestoration(generationID, state, [] {});
}

void EditorCaptureLoader::fallbackToRawAfterRestorationFailure() {
  // A second fallback is not started while one is running, as it would replace the first one's
  // generation midway.
  if (d_.session.rawFallbackInProgress()) return;
  pendingRestorationState_.reset();
  if (!d_.image.originalImage) {
    if (auto active = d_.session.activeCaptureGenerationID())
      d_.session.failCaptureLoad(*active, EditorCaptureLoadError::imageUnavailable);
    return;
  }
  if (pendingReopenEntry_) makePendingReopenRaw();
  useOriginalImage();
  const Uuid generation = Uuid::generate();
  // resetCaptureSession is given no completion, unlike beginCaptureLoad: the raw image is sent
  // under a new generation as a continuation, not as a new request.
  d_.session.resetCaptureSession(generation, /*rawFallback=*/true);
  d_.session.scheduleCaptureReadyTimeout(generation, d_.timeouts.captureLoad);
  prepareSettingsAndSize();
  startImageTransport(generation);
}

// Sends the current image again under a new generation, without preparing or deriving it anew. The
// time limit is renewed only while a load is pending, and nothing happens when there is no image
// or no ready shell.
void EditorCaptureLoader::pageReinitialized() {
  if (!d_.image.currentImage || !d_.session.shellReady()) return;
  const Uuid generation = Uuid::generate();
  d_.session.resetCaptureSession(generation, false);
  if (d_.session.captureLoadPending()) d_.session.scheduleCaptureReadyTimeout(generation, d_.timeouts.captureLoad);
  prepareSettingsAndSize();
  startImageTransport(generation);
}

}  // namespace pictova
