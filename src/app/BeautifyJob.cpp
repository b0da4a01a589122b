/*
 * Drives one image through the invisible editor as a chain of callbacks on the main thread. The
 * page is opened first; once it is ready the look is applied and the capture loaded, then text is
 * recognised if redaction is on, and last the picture is exported and encoded on a worker. Each
 * step starts the next one from its own callback, so the order holds without any waiting here.
 * Failure at a step goes through fail into finish, the same exit that success takes.
 */
#include "app/BeautifyJob.h"

#include "editor/EditorRenderSettings.h"
#include "editor/EditorSession.h"
#include "editor/EditorTextProcessor.h"
#include "foundation/Log.h"
#include "foundation/SettingsStore.h"
#include "foundation/WorkerPool.h"
#include "image/EditorImageState.h"
#include "image/ImageEncoders.h"
#include "ui/EditorResources.h"
#include "ui/ImageEditorWindowController.h"

namespace pictova {

// The members built here read d_, not the parameter it was moved from; this works because d_ is
// declared before them in the class.
BeautifyJob::BeautifyJob(Dependencies dependencies, BeautifyOptions options)
    : d_(std::move(dependencies)),
      options_(std::move(options)),
      archive_(d_.settings, d_.mainQueue),
      clipboard_(d_.mainQueue),
      sounds_(d_.settings) {}

// The flush was made on the editor's session, so it goes before the editor is torn down. Without a
// call to start there is no editor to close.
BeautifyJob::~BeautifyJob() {
  flush_.reset();
  if (editor_) {
    editor_->viewController().tearDown();
    editor_->closeEditor();
  }
}

// Image and completion are stored before the editor is created, because the page reports back
// later and shellReady needs both.
void BeautifyJob::start(PreparedCaptureImage prepared, Completion completion) {
  prepared_ = std::move(prepared);
  completion_ = std::move(completion);
  const EditorLoadTimeouts timeouts{kLoadSeconds, kLoadSeconds, kLoadSeconds, kLoadSeconds};
  editor_ = ImageEditorWindowController::create(ImageEditorWindowController::Dependencies{
      d_.mainQueue, d_.workers, d_.settings, notifier_, archive_, clipboard_, sounds_, d_.textProvider, nullptr,
      editorResourceDirectory(), timeouts, {}});
  editor_->viewController().addShellReadyCallback(guard_.wrap([this](bool ready) { shellReady(ready); }));
}

void BeautifyJob::shellReady(bool ready) {
  if (!ready) {
    fail("the editor page did not load");
    return;
  }
  // The user's look (the last used preset, or the one asked for), then this run's options.
  editor_->prepareForNewImage();
  // Has to follow prepareForNewImage: the preset applied there would otherwise overwrite the
  // values given for this run.
  options_.applyTo(d_.settings);
  auto& view = editor_->viewController();
  // applyTo stores only whether a watermark shows, so its text is set here.
  if (options_.watermark) view.renderSettings().watermarkFieldText = *options_.watermark;
  editor_->presentInvisibly();
  EditorCaptureLoadRequest request;
  request.file = options_.input;
  request.prepared = std::move(prepared_);
  // Moving the value out leaves the optional engaged, so it is emptied explicitly.
  prepared_.reset();
  editor_->loadCapture(std::move(request),
                       guard_.wrap([this](std::optional<EditorCaptureLoadError> error) { loaded(error); }));
}

void BeautifyJob::loaded(std::optional<EditorCaptureLoadError> error) {
  if (error) {
    fail(std::string("cannot load the image into the editor (") + toString(*error) + ")");
    return;
  }
  auto& view = editor_->viewController();
  // Asks whether an inset was given, not how large it is: an inset of 0 comes through here too.
  if (options_.inset) {
    // As moving the inset slider does: the inset is drawn even where the image's own analysis
    // found no frame to continue.
    view.imageState().insetEnabled = true;
    view.imageState().insetControls.statusLabel.clear();
    view.refresh(false);
  }
  flush_ = std::make_unique<DocumentFlush>(view.session(), kExportSeconds);
  if (!view.renderSettings().autoRedactEnabled) {
    exportImage();
    return;
  }
  // Ends the run instead of exporting, since the picture would show the text that was to be
  // hidden.
  if (!d_.textProvider) {
    fail("automatic redaction is on but no text recogniser is available");
    return;
  }
  const auto generation = view.session().activeCaptureGenerationID();
  // The recognised rectangles go to the page; the export below then waits for it to draw them.
  view.textProcessor().processText(generation,
                                   guard_.wrap([this](const std::optional<TextProcessingError>& failure) {
                                     if (failure) {
                                       fail("text recognition for automatic redaction failed: " +
                                            failure->description());
                                       return;
                                     }
                                     exportImage();
                                   }));
}

// Needs flush_, which loaded makes before either path leads here.
void BeautifyJob::exportImage() {
  // As a copy that closes the editor: the document flushed, the picture of exactly what the page
  // was last asked to show, redaction drawn; never the picture without redaction.
  flush_->flushAndExport(false, guard_.wrap([this](EditorExportResult result) { exported(std::move(result)); }));
}

void BeautifyJob::exported(EditorExportResult result) {
  if (result.error || !result.image) {
    fail(std::string("the editor gave no picture (") +
         (result.error ? toString(*result.error) : "no image data") + ")");
    return;
  }
  const bool jpeg = options_.format == BeautifyOptions::Format::jpeg;
  EditorImage image = std::move(result.image);
  // The task holds its own image and format and touches no member, because this object may be gone
  // before the encoding ends.
  d_.workers.submit(
      [image, jpeg]() -> std::optional<std::vector<std::uint8_t>> {
        return jpeg ? encodeJPEG(*image) : encodeInterlacedPNG(*image);
      },
      guard_.wrap([this, jpeg](std::optional<std::vector<std::uint8_t>> bytes) {
        if (!bytes) {
          fail(std::string("cannot encode the picture as ") + (jpeg ? "JPEG" : "PNG"));
          return;
        }
        finish(Result{std::move(*bytes), {}});
      }));
}

// The completion is taken out and the member cleared before the call, so a second result is
// dropped, and no member is used after the call.
void BeautifyJob::finish(Result result) {
  if (!completion_) return;
  auto completion = std::move(*completion_);
  completion_.reset();
  completion(std::move(result));
}

}  // namespace pictova
