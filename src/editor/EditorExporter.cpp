/*
 * Takes the edited image out of the editor to the clipboard, a file or the archive, and finishes
 * drags. A copy or save first gets its image through flush_, encodes or writes it on workers_, and
 * then reports the result and, for some routes, closes the editor. These steps are asynchronous,
 * so callbacks that use the exporter are wrapped by guard_, which the destructor invalidates.
 * Routes that end by closing the editor hold a counted input freeze meanwhile, and their failure
 * paths must release it. The original image takes a shorter route that skips flush_ and the
 * freeze.
 */
#include "editor/EditorExporter.h"

#include <system_error>

#include "editor/AlertPresenter.h"
#include "editor/Clipboard.h"
#include "editor/EditorPageScripts.h"
#include "editor/EditorSession.h"
#include "editor/EditorWindowControl.h"
#include "editor/ExportFileName.h"
#include "editor/FilePanels.h"
#include "editor/SoundEffect.h"
#include "foundation/Log.h"
#include "foundation/SettingsStore.h"
#include "foundation/WorkerPool.h"
#include "image/CompressionDecision.h"
#include "image/EditorImageState.h"

namespace pictova {
namespace {

constexpr const char* kTextCopied = "Text Copied";
constexpr const char* kImageCopied = "Image Copied";
constexpr const char* kFileSaved = "File Saved";
constexpr const char* kCopyFailed = "The screenshot could not be put on the clipboard.";
constexpr const char* kSaveFailedMessage = "Couldn’t Save Screenshot";
constexpr const char* kSaveToFolderFailedText = "The screenshot could not be saved to the selected folder. ";
constexpr const char* kSaveAsFailedText = "The screenshot could not be saved. ";
constexpr const char* kChooseFolder = "Choose Folder…";
constexpr const char* kKeepEditing = "Keep Editing";
constexpr const char* kChooseFolderTitle = "Choose a Folder to Save Screenshot";
constexpr const char* kFileExists = "File already exists";
constexpr const char* kOverrideQuestion = "Do you want to override the existing file?";
constexpr const char* kSavePanelTitle = "Save Screenshot";
constexpr const char* kSaveOriginalPanelTitle = "Save Original Screenshot";

// Where a file chooser starts: the folder, or the closest folder above it that exists (a save
// folder that has gone opens its parent); none when nothing is known.
std::optional<std::filesystem::path> startingFolder(const std::string& folder) {
  if (folder.empty()) return std::nullopt;
  std::error_code ec;
  // With /a/b/c where only /a exists, the loop tries /a/b/c and /a/b, then returns /a.
  for (std::filesystem::path path(folder); !path.empty(); path = path.parent_path()) {
    if (std::filesystem::is_directory(path, ec)) return path;
    // The parent of a root is the root itself, so without this check the loop would not end; a
    // relative path ends by becoming empty.
    if (path == path.parent_path()) break;
  }
  return std::nullopt;
}

}  // namespace

EditorExporter::EditorExporter(Dependencies d)
    : session_(d.session),
      mainQueue_(d.session.mainQueue()),
      imageState_(d.imageState),
      settings_(d.settings),
      workers_(d.workers),
      archive_(d.archive),
      clipboard_(d.clipboard),
      alerts_(d.alerts),
      filePanels_(d.filePanels),
      sounds_(d.sounds),
      window_(d.window),
      showDetectedTextHint_(std::move(d.showDetectedTextHint)),
      flush_(d.session) {}

EditorExporter::~EditorExporter() {
  // Invalidated first, so late replies cannot reach a half-destroyed exporter. Copies still
  // waiting are then answered as cancelled, because their own callbacks will not run any more.
  guard_.invalidate();
  copies_.abandonAll(mainQueue_, EditorExportError::cancelled);
}

// File name -----------------------------------------------------------------------------------

void EditorExporter::assignDefaultFileName() {
  // The name is kept because saving, the save panels and the archive all use it later.
  fileName_ = ExportFileName::defaultFileName(settings_);
  window_.setTitle(ExportFileName::windowTitle(fileName_));
}

bool EditorExporter::compressionFor(bool optionHeld) const {
  return shouldCompressExport(settings_.readBool("settings.image-compression", false), optionHeld);
}

EditorExporter::SaveTarget EditorExporter::saveTarget(const std::filesystem::path& requested, bool optionHeld) const {
  // Path and format are decided together here. Callers pass the uncompressed path, so the suffix
  // change is applied once, both when asking about an existing file and when writing it.
  const bool compressed = compressionFor(optionHeld);
  return {compressed ? ExportFileName::compressedPath(requested) : requested, compressed};
}

// Copy ----------------------------------------------------------------------------------------

void EditorExporter::copy() {
  // Selected text takes precedence over the image. A failed script, a reply that is not text and
  // an empty selection all lead to the image copy, but a failed clipboard write of the text does
  // not.
  session_.page().evaluateJavaScript(EditorPageScripts::selectedText(), guard_.wrap([this](ScriptResult reply) {
    if (!reply.failed() && reply.value.is_string() && !reply.value.get<std::string>().empty()) {
      if (clipboard_.writeText(reply.value.get<std::string>())) {
        showBezel(kTextCopied, "check");
      } else {
        PLOG_ERROR("unable to copy the selected text");
        showBezel(kCopyFailed, "no-image");
      }
      return;
    }
    doCopy(settings_.readBool("settings.close-after-copy", true), true);
  }));
}

// Copies the image and answers completion, which may be empty, through an id in copies_.
// Registering it before anything else lets every later step, and the destructor, answer the same
// request.
void EditorExporter::doCopy(bool closeAfterCopy, bool allowUnredactedOnOCRFailure, CopyCompletion completion) {
  const auto id = copies_.add([completion = std::move(completion)](std::optional<EditorExportError> error) {
    if (completion) completion(error);
  });
  if (session_.disappeared()) {
    // The editor is closing: nothing more leaves it.
    copies_.answer(id, EditorExportError::cancelled);
    return;
  }
  auto ready = guard_.wrap(
      [this, id, closeAfterCopy](EditorExportResult result) { copyImageReady(id, closeAfterCopy, std::move(result)); });
  // Only a copy that closes the editor freezes input. closeEditor clears that freeze on success
  // and failCopy releases it on failure, so closeAfterCopy has to travel unchanged through all the
  // steps.
  if (closeAfterCopy) {
    freeze();
    flush_.flushAndExport(allowUnredactedOnOCRFailure, std::move(ready));
  } else {
    flush_.exportImage(allowUnredactedOnOCRFailure, std::move(ready));
  }
}

void EditorExporter::copyImageReady(PendingCompletions<std::optional<EditorExportError>>::Id id, bool closeAfterCopy,
                                    EditorExportResult result) {
  if (!result.image) {
    // A result without an image may lack a reason too; it then counts as snapshotFailed, so the
    // caller never mistakes it for success.
    const EditorExportError error = result.error.value_or(EditorExportError::snapshotFailed);
    failCopy(id, closeAfterCopy, error, toString(error));
    return;
  }
  EditorImage image = std::move(result.image);
  // Both lambdas share ownership of the pixels, which keeps them alive during encoding and for the
  // clipboard afterwards without copying them.
  workers_.submit([image] { return ExportImageFile::encode(*image, ExportImageFormat::png); },
                  guard_.wrap([this, id, closeAfterCopy, image](std::optional<std::vector<std::uint8_t>> png) {
                    copyEncoded(id, closeAfterCopy, image, std::move(png));
                  }));
}

void EditorExporter::copyEncoded(PendingCompletions<std::optional<EditorExportError>>::Id id, bool closeAfterCopy,
                                 EditorImage image, std::optional<std::vector<std::uint8_t>> png) {
  if (!png) {
    failCopy(id, closeAfterCopy, EditorExportError::snapshotFailed, "no image data");
    return;
  }
  // One shared buffer serves both the archive and the clipboard, so the PNG is encoded once.
  auto encoded = std::make_shared<const std::vector<std::uint8_t>>(std::move(*png));
  // Archiving comes before the clipboard write, so the screenshot is handed to the archive even
  // when the clipboard then refuses it.
  if (settings_.readBool("settings.save-screenshot", true)) archiveImage(image, encoded);
  if (!clipboard_.writeImage(ClipboardImage{encoded, image})) {
    showBezel(kCopyFailed, "no-image");
    failCopy(id, closeAfterCopy, EditorExportError::snapshotFailed, "the clipboard could not be written");
    return;
  }
  // A copy that leaves the editor open shows no message here; its caller learns of the success
  // through the completion alone.
  if (closeAfterCopy) {
    closeEditor();
    showBezel(kImageCopied, "check");
    if (!settings_.readBool("text-detected-seen", false) && showDetectedTextHint_) {
      mainQueue_.post(showDetectedTextHint_);
    }
  }
  copies_.answer(id, std::nullopt);
}

// Ends a copy that did not succeed. The freeze is released only if doCopy took one; otherwise the
// count would drop on behalf of another export that still needs input blocked.
void EditorExporter::failCopy(PendingCompletions<std::optional<EditorExportError>>::Id id, bool closeAfterCopy,
                              EditorExportError error, const std::string& reason) {
  PLOG_ERROR("unable to copy editor snapshot: {}", reason);
  if (closeAfterCopy) unfreeze();
  copies_.answer(id, error);
}

// Save ----------------------------------------------------------------------------------------

void EditorExporter::save() {
  if (session_.disappeared()) return;
  // Read now because the export finishes later, when the key may already be up.
  const bool optionHeld = window_.optionKeyHeld();
  // Held until closeEditor on success, or released below or in saveIntoFolder when a step fails.
  freeze();
  flush_.flushAndExport(true, guard_.wrap([this, optionHeld](EditorExportResult result) {
    if (!result.image) {
      // The export road has told the user why.
      PLOG_ERROR("unable to save editor snapshot: {}", toString(result.error.value_or(EditorExportError::snapshotFailed)));
      unfreeze();
      return;
    }
    saveIntoFolder(std::move(result.image), optionHeld);
  }));
}

// Expects input to be frozen already: save() and the retry after choosing a folder both freeze
// first. A successful write closes the editor; a failed one gives input back before the alert, so
// that "Keep Editing" returns to a usable window.
void EditorExporter::saveIntoFolder(EditorImage image, bool optionHeld) {
  const std::filesystem::path path = std::filesystem::path(settings_.readString("settings.save-path", "")) / fileName_;
  saveToPath(image, path, optionHeld, guard_.wrap([this, image, optionHeld](const ImageFileWrite& written) {
    if (written) {
      showBezel(kFileSaved, "check");
      closeEditor();
      return;
    }
    unfreeze();
    saveIntoFolderFailed(image, optionHeld, *written.error);
  }));
}

void EditorExporter::saveIntoFolderFailed(EditorImage image, bool optionHeld, const std::string& error) {
  // The order of the buttons matters: the callback treats index 0 as the folder choice and
  // anything else as keeping the editor open.
  AlertRequest alert{AlertStyle::warning, kSaveFailedMessage, kSaveToFolderFailedText + error,
                     {kChooseFolder, kKeepEditing}, attachAlerts()};
  alerts_.runAlert(alert, guard_.wrap([this, image, optionHeld](std::optional<std::size_t> button) {
    if (button != 0u) return;  // "Keep Editing", or closed
    const FolderPanelRequest panel{kChooseFolderTitle, true, startingFolder(settings_.readString("settings.save-path", ""))};
    filePanels_.runFolderPanel(panel, guard_.wrap([this, image, optionHeld](std::optional<std::filesystem::path> folder) {
      if (!folder) return;
      // Stored before the retry because saveIntoFolder reads its folder from the settings; the
      // choice therefore also applies to later saves. The failed attempt released its freeze, so a
      // new one is taken. Another failure leads back to the same alert.
      settings_.set("settings.save-path", folder->string());
      freeze();
      saveIntoFolder(image, optionHeld);
    }));
  }));
}

// Writes the image on a worker as JPEG when compression applies, otherwise as PNG, then reports to
// completion whether or not the write worked. Freezing, closing and alerts are left to the caller.
void EditorExporter::saveToPath(EditorImage image, const std::filesystem::path& path, bool optionHeld,
                                SaveCompletion completion) {
  const SaveTarget target = saveTarget(path, optionHeld);
  const ExportImageFormat format = target.compressed ? ExportImageFormat::jpeg : ExportImageFormat::png;
  workers_.submit(
      [image, file = target.path, format] { return ExportImageFile::write(*image, file, format); },
      guard_.wrap([this, image, target, optionHeld, completion = std::move(completion)](std::optional<ImageFileWrite> outcome) {
        ImageFileWrite written;
        // An empty outcome means the worker delivered no result. It is turned into an ordinary
        // failure with a text, since callers read the error whenever the write did not succeed.
        if (outcome) {
          written = std::move(*outcome);
        } else {
          written.error = "The image could not be written.";
        }
        if (written.encodingFailed) {
          PLOG_ERROR("no image data");
        } else if (!written) {
          PLOG_ERROR("Save image failed {}: {}", target.path.string(), *written.error);
        } else {
          PLOG_INFO("Save image success {}", target.path.string());
          // Here the archive follows a successful write, so a failed save that is retried does not
          // add an entry for each attempt.
          if (settings_.readBool("settings.save-screenshot", true)) archiveImage(image);
          if (auto notice = compressionNotification(optionHeld, target.compressed, written.bytes)) {
            showBezel(notice->text, notice->icon);
          }
        }
        if (completion) completion(written);
      }));
}

// Save as -------------------------------------------------------------------------------------

void EditorExporter::saveAs() {
  // Save As takes no freeze and leaves the editor open. The image is exported before the panel
  // appears, so edits made while choosing a name are not in the file.
  const bool optionHeld = window_.optionKeyHeld();
  flush_.exportImage(true, guard_.wrap([this, optionHeld](EditorExportResult result) {
    if (!result.image) {
      PLOG_ERROR("unable to export editor snapshot for save as: {}",
                 toString(result.error.value_or(EditorExportError::snapshotFailed)));
      return;
    }
    const SavePanelRequest panel{kSavePanelTitle, fileName_, startingFolder(settings_.readString("settings.save-path", ""))};
    filePanels_.runSavePanel(panel, guard_.wrap([this, image = result.image, optionHeld](std::optional<std::filesystem::path> chosen) {
      if (!chosen) return;
      // The ".png" path is what goes on to saveAsConfirmed, because saveToPath works out the
      // compressed name itself.
      const std::filesystem::path path = ExportFileName::withPngSuffix(*chosen);
      // The question is about the file that will be written, which is the ".jpg" one when the
      // export is compressed.
      confirmOverwrite(saveTarget(path, optionHeld).path,
                       [this, image, path, optionHeld] { saveAsConfirmed(image, path, optionHeld); });
    }));
  }));
}

// Runs proceed at once when the path is free, or after "OK" when something is there. On "Cancel"
// or a closed alert, proceed is dropped without a call.
void EditorExporter::confirmOverwrite(const std::filesystem::path& written, std::function<void()> proceed) {
  std::error_code ec;
  // symlink_status does not follow links, so a link whose target is gone still counts as existing
  // and brings up the question.
  if (!std::filesystem::exists(std::filesystem::symlink_status(written, ec))) {
    proceed();
    return;
  }
  AlertRequest alert{AlertStyle::warning, kFileExists, kOverrideQuestion, {"OK", "Cancel"}, false};
  alerts_.runAlert(alert, guard_.wrap([proceed = std::move(proceed)](std::optional<std::size_t> button) {
    if (button == 0u) proceed();
  }));
}

void EditorExporter::saveAsConfirmed(EditorImage image, std::filesystem::path path, bool optionHeld) {
  saveToPath(std::move(image), path, optionHeld, guard_.wrap([this](const ImageFileWrite& written) {
    if (written) {
      showBezel(kFileSaved, "check");
      return;
    }
    // No unfreeze is needed on this path, since saveAs never froze the input.
    alerts_.runAlert({AlertStyle::warning, kSaveFailedMessage, kSaveAsFailedText + *written.error, {"OK"}, false},
                     [](std::optional<std::size_t>) {});
  }));
}

// Original image ------------------------------------------------------------------------------

EditorImage EditorExporter::originalImage() const {
  const auto& original = imageState_.originalImage;
  // A null result covers both a missing original and one without pixels; copyOriginal and
  // saveOriginal then do nothing.
  if (!original || original->pixels.empty()) return nullptr;
  // Shares the decoded image; the buffer lives as long as either holds it.
  return EditorImage(original, &original->pixels);
}

void EditorExporter::copyOriginal() {
  // Copies the image without annotations, so there is nothing to flush. The editor stays open,
  // nothing is archived, and failures are only logged.
  EditorImage image = originalImage();
  if (!image) return;
  workers_.submit([image] { return ExportImageFile::encode(*image, ExportImageFormat::png); },
                  guard_.wrap([this, image](std::optional<std::vector<std::uint8_t>> png) {
                    if (!png) {
                      PLOG_ERROR("unable to copy the original image: no image data");
                      return;
                    }
                    auto encoded = std::make_shared<const std::vector<std::uint8_t>>(std::move(*png));
                    if (!clipboard_.writeImage(ClipboardImage{encoded, image})) {
                      PLOG_ERROR("unable to copy the original image: the clipboard could not be written");
                    }
                  }));
}

void EditorExporter::saveOriginal() {
  EditorImage image = originalImage();
  if (!image) return;
  const SavePanelRequest panel{kSaveOriginalPanelTitle, fileName_, startingFolder(settings_.readString("settings.save-path", ""))};
  filePanels_.runSavePanel(panel, guard_.wrap([this, image](std::optional<std::filesystem::path> chosen) {
    if (!chosen) return;
    const std::filesystem::path path = ExportFileName::withPngSuffix(*chosen);
    // The original is written as PNG regardless of the compression setting, so the path needs no
    // saveTarget before the question is asked.
    confirmOverwrite(path, [this, image, path] { writeOriginal(image, path); });
  }));
}

void EditorExporter::writeOriginal(EditorImage image, std::filesystem::path path) {
  workers_.submit([image, path] { return ExportImageFile::write(*image, path, ExportImageFormat::png); },
                  [path](std::optional<ImageFileWrite> written) {
                    if (written && *written) {
                      PLOG_INFO("Save image success: {}", path.string());
                    } else {
                      PLOG_ERROR("Save image failed: {} ({})", path.string(),
                                 written ? *written->error : std::string("the write did not finish"));
                    }
                  });
}

// Archive and drag ----------------------------------------------------------------------------

void EditorExporter::archiveImage(EditorImage image, ScreenshotArchive::EncodedPNG png) {
  archive_.saveToArchives(std::move(image), fileName_, true, {}, std::move(png));
}

void EditorExporter::dragEnded(bool copied, bool compressed, bool optionHeld) {
  // Recorded for refused drops as well, since it marks that a drag was tried.
  settings_.set("first-drag-done", true);
  auto dragged = session_.dragEnded(copied);
  // A refused drop keeps the editor open and brings it forward again, with nothing archived.
  if (!copied) {
    window_.bringToFront();
    sounds_.play(SoundName::dragRefused);
    return;
  }
  if (settings_.readBool("settings.save-screenshot", true)) {
    // The image that was dragged is preferred; the session's ready output stands in when dragEnded
    // returns nothing. If that is empty too, archiving is skipped and the editor still closes.
    EditorImage image = dragged ? dragged->image : session_.readyOutputImage();
    if (image) archiveImage(std::move(image));
  }
  closeEditor();
  // The size of the dragged file is not known here, so the notice is built without a byte count.
  if (auto notice = compressionNotification(optionHeld, compressed, std::nullopt)) showBezel(notice->text, notice->icon);
  sounds_.play(SoundName::dragCopied);
}

// Window --------------------------------------------------------------------------------------

void EditorExporter::freeze() {
  // Exports can overlap, so freezes are counted. With two running the count is 2 and the window
  // was frozen once; the first failure lowers it to 1 and input stays blocked, the second reaches
  // 0 and releases it.
  if (frozenExports_++ == 0) window_.freezeInput();
}

void EditorExporter::unfreeze() {
  // closeEditor resets the count while other exports may still be running; their later unfreeze
  // must not take it below zero.
  if (frozenExports_ == 0) return;
  if (--frozenExports_ == 0) window_.unfreezeInput();
}

void EditorExporter::closeEditor() {
  // The count is dropped without unfreezing the window, which is about to close.
  frozenExports_ = 0;
  // A second export that finishes after the first closed the editor closes nothing more.
  const bool alreadyClosing = session_.disappeared();
  // Must come after alreadyClosing is read, or the window would never be closed. From here on
  // doCopy answers cancelled and save() returns at once.
  session_.markDisappeared();
  if (!alreadyClosing) window_.closeWindow();
}

void EditorExporter::showBezel(const std::string& text, const std::string& icon) { session_.notifier().showBezel(text, icon); }

// An alert is attached only to a window that exists and can be seen.
bool EditorExporter::attachAlerts() const { return window_.hasWindow() && !window_.isInvisible(); }

}  // namespace pictova
