#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "editor/DocumentFlush.h"
#include "editor/EditorSessionTypes.h"
#include "editor/ExportImageFile.h"
#include "editor/PendingCompletions.h"
#include "editor/ScreenshotArchive.h"
#include "foundation/WeakGuard.h"

namespace pictova {

class AlertPresenter;
class Clipboard;
class EditorSession;
class EditorWindowControl;
class FilePanels;
class MainQueue;
class SettingsStore;
class SoundEffect;
class WorkerPool;
struct EditorImageState;

// How the finished screenshot leaves the editor: copy (selected text first), save into the save
// folder, save as, the original image, and the archive copy of each export; the compression
// decision (Alt flips the setting) and its notice; the export file name and window title. Images
// come from the session (flushed and rendered for the exports that close the editor); encoding
// and writing run on workers; files are written atomically with mode 0600. Main thread only.
class EditorExporter {
 public:
  struct Dependencies {
    EditorSession& session;
    const EditorImageState& imageState;  // the original image
    SettingsStore& settings;
    WorkerPool& workers;
    ScreenshotArchive& archive;
    Clipboard& clipboard;
    AlertPresenter& alerts;
    FilePanels& filePanels;
    SoundEffect& sounds;
    EditorWindowControl& window;
    // Asks the application to show its detected-text hint; may be empty.
    std::function<void()> showDetectedTextHint;
  };
  // No error: the image is on the clipboard.
  using CopyCompletion = std::function<void(std::optional<EditorExportError>)>;
  using SaveCompletion = std::function<void(const ImageFileWrite&)>;

  static constexpr double kExportSeconds = DocumentFlush::kExportSeconds;

  explicit EditorExporter(Dependencies dependencies);
  // Copies still under way hear `cancelled`.
  ~EditorExporter();
  EditorExporter(const EditorExporter&) = delete;
  EditorExporter& operator=(const EditorExporter&) = delete;

  // A new image was loaded: a new export file name from the settings, and the window title.
  void assignDefaultFileName();
  const std::string& fileName() const { return fileName_; }

  // The Copy command: the text selected in the page when there is some, else the image (closing
  // the editor as "settings.close-after-copy" says).
  void copy();
  // Copies the image; with closeAfterCopy the document is flushed first and the editor closes.
  // allowUnredactedOnOCRFailure: without automatic redaction the image shown may be copied.
  void doCopy(bool closeAfterCopy, bool allowUnredactedOnOCRFailure, CopyCompletion completion = {});
  // Saves into "settings.save-path" under the file name and closes the editor.
  void save();
  // Writes the image to the path (as JPEG with the extension "jpg" when compressed), archives it
  // and shows the compression notice. The completion is dropped when the exporter is gone.
  void saveToPath(EditorImage image, const std::filesystem::path& path, bool optionHeld, SaveCompletion completion);
  // Saves to a file the user chooses; the editor stays open.
  void saveAs();
  void copyOriginal();
  void saveOriginal();
  // Writes the image into the archive under the file name (whatever "settings.save-screenshot" says).
  void archiveImage(EditorImage image, ScreenshotArchive::EncodedPNG png = nullptr);
  // A drag of the image ended (the drag started with `compressed` and, when Alt was held,
  // `optionHeld`): copied, the editor closes as after a copy; refused, it comes back.
  void dragEnded(bool copied, bool compressed, bool optionHeld);

  // Whether exports are compressed when the command was given with or without Alt.
  bool compressionFor(bool optionHeld) const;
  // Exports that froze the window and have not finished.
  bool exportInProgress() const { return frozenExports_ > 0; }

 private:
  struct SaveTarget {
    std::filesystem::path path;
    bool compressed = false;
  };
  SaveTarget saveTarget(const std::filesystem::path& requested, bool optionHeld) const;
  void copyImageReady(PendingCompletions<std::optional<EditorExportError>>::Id id, bool closeAfterCopy,
                      EditorExportResult result);
  void copyEncoded(PendingCompletions<std::optional<EditorExportError>>::Id id, bool closeAfterCopy, EditorImage image,
                   std::optional<std::vector<std::uint8_t>> png);
  void failCopy(PendingCompletions<std::optional<EditorExportError>>::Id id, bool closeAfterCopy,
                EditorExportError error, const std::string& reason);
  void saveIntoFolder(EditorImage image, bool optionHeld);
  void saveIntoFolderFailed(EditorImage image, bool optionHeld, const std::string& error);
  void saveAsConfirmed(EditorImage image, std::filesystem::path path, bool optionHeld);
  void confirmOverwrite(const std::filesystem::path& written, std::function<void()> proceed);
  void writeOriginal(EditorImage image, std::filesystem::path path);
  void freeze();
  void unfreeze();
  void closeEditor();
  void showBezel(const std::string& text, const std::string& icon);
  bool attachAlerts() const;
  EditorImage originalImage() const;

  EditorSession& session_;
  MainQueue& mainQueue_;
  const EditorImageState& imageState_;
  SettingsStore& settings_;
  WorkerPool& workers_;
  ScreenshotArchive& archive_;
  Clipboard& clipboard_;
  AlertPresenter& alerts_;
  FilePanels& filePanels_;
  SoundEffect& sounds_;
  EditorWindowControl& window_;
  std::function<void()> showDetectedTextHint_;

  std::string fileName_;
  int frozenExports_ = 0;
  DocumentFlush flush_;
  PendingCompletions<std::optional<EditorExportError>> copies_;
  WeakGuard guard_;  // last: invalidated first
};

}  // namespace pictova
