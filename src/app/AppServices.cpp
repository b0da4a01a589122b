#include "app/AppServices.h"

#include "app/Editor.h"
#include "app/EditorWindowProvider.h"
#include "app/GtkApplicationWindows.h"
#include "app/ImageFileOpener.h"
#include "app/RawBackup.h"
#include "capture/ScreenCaptureService.h"
#include "capture/x11/X11CapturePlatform.h"
#include "foundation/WorkerPool.h"
#include "ui/GtkAlertPresenter.h"
#include "ui/GtkBezelNotifier.h"
#include "ui/SystemClipboard.h"

namespace pictova {

AppServices::AppServices(SettingsStore& settings, MainQueue& queue, WorkerPool& workers,
                         EditorControllerFactory editorFactory)
    : editorFactory_(std::move(editorFactory)),
      notifier_(std::make_unique<GtkBezelNotifier>(queue)),
      alerts_(std::make_unique<GtkAlertPresenter>()),
      clipboard_(std::make_unique<SystemClipboard>(queue)),
      capturePlatform_(std::make_unique<x11::X11CapturePlatform>(workers)),
      captureService_(capturePlatform_->makeService(queue, *notifier_)),
      provider_(std::make_unique<EditorWindowProvider>(queue, editorFactory_)),
      rawBackup_(std::make_unique<RawBackup>(settings, queue, workers)),
      windows_(std::make_unique<GtkApplicationWindows>()) {
  ScreenCaptureService* service = captureService_.get();
  WorkerPool* pool = &workers;
  editor_ = std::make_unique<Editor>(Editor::Dependencies{
      queue, settings, *provider_, copyGate_, *rawBackup_, *windows_, *notifier_,
      [service](bool onlyWindow, std::function<void(const Uuid&)> willStart, Editor::CaptureCompletion completion) {
        service->capture(onlyWindow, std::move(willStart), std::move(completion));
      },
      [pool](const std::filesystem::path& file, std::function<void(std::optional<PreparedCaptureImage>)> done) {
        prepareCaptureImage(*pool, file, std::move(done));
      },
      editorFactory_});
  Editor* editor = editor_.get();
  fileOpener_ = std::make_unique<ImageFileOpener>(queue, workers, *rawBackup_,
                                                  [editor](const CaptureArtifact& artifact) { editor->openArtifact(artifact); });
}

AppServices::~AppServices() {
  fileOpener_.reset();
  if (editor_) editor_->closeAll();
  editor_.reset();
  windows_.reset();
  rawBackup_.reset();
  provider_.reset();
  captureService_.reset();
  capturePlatform_.reset();
  clipboard_.reset();
  alerts_.reset();
  notifier_.reset();
}

AlertPresenter& AppServices::alerts() { return *alerts_; }
UserNotifier& AppServices::notifier() { return *notifier_; }
Clipboard& AppServices::clipboard() { return *clipboard_; }

}  // namespace pictova
