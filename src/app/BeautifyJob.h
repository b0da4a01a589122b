#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/BeautifyOptions.h"
#include "editor/DocumentFlush.h"
#include "editor/EditorNotifier.h"
#include "editor/ScreenshotArchive.h"
#include "foundation/OnceCallback.h"
#include "foundation/WeakGuard.h"
#include "image/PreparedCaptureImage.h"
#include "ui/CanberraSoundEffect.h"
#include "ui/SystemClipboard.h"

namespace pictova {

class ImageEditorWindowController;
class MainQueue;
class SettingsStore;
class TextObservationProvider;
class WorkerPool;

// One image through an editor that is never shown: the editor is prepared and given the look of
// the options, the image is loaded as a capture into an invisible editor window, automatic
// redaction (when on) is recognised and drawn, and the finished picture comes from the document
// flush and the export waiters, as a copy takes it, encoded as PNG or JPEG. Main thread.
class BeautifyJob {
 public:
  struct Dependencies {
    MainQueue& mainQueue;
    WorkerPool& workers;
    SettingsStore& settings;  // a private copy: the editor writes into it
    // The recogniser; none when redaction is off.
    std::shared_ptr<TextObservationProvider> textProvider;
  };
  struct Result {
    std::vector<std::uint8_t> bytes;  // the encoded picture, on success
    std::string error;                // one line, on failure
  };
  using Completion = OnceCallback<Result>;

  // Generous limits: nobody is waiting on a window, and the machine may be busy.
  static constexpr double kLoadSeconds = 30.0;
  static constexpr double kExportSeconds = 30.0;

  BeautifyJob(Dependencies dependencies, BeautifyOptions options);
  ~BeautifyJob();
  BeautifyJob(const BeautifyJob&) = delete;
  BeautifyJob& operator=(const BeautifyJob&) = delete;

  // Runs once; the completion runs once, on the main thread (not after this object is gone).
  void start(PreparedCaptureImage prepared, Completion completion);

 private:
  void shellReady(bool ready);
  void loaded(std::optional<EditorCaptureLoadError> error);
  void exportImage();
  void exported(EditorExportResult result);
  void finish(Result result);
  void fail(std::string error) { finish(Result{{}, std::move(error)}); }

  Dependencies d_;
  BeautifyOptions options_;
  std::optional<PreparedCaptureImage> prepared_;
  LoggingEditorNotifier notifier_;
  // The editor needs these; a run never copies, and archiving is off in its settings.
  ScreenshotArchive archive_;
  SystemClipboard clipboard_;
  CanberraSoundEffect sounds_;
  std::shared_ptr<ImageEditorWindowController> editor_;
  std::unique_ptr<DocumentFlush> flush_;
  std::optional<Completion> completion_;
  WeakGuard guard_;  // last: invalidated first
};

}  // namespace pictova
