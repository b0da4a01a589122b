/*
 * Builds the program's long-lived parts in dependency order, ties them together with references
 * and callbacks, and takes them apart in a fixed order at quit. Captures, opened files and
 * clipboard images all lead to the one editor object, and the parts share one notifier and one
 * clipboard. The global shortcuts are not part of construction: they come up in a separate call
 * afterwards.
 */
#include "app/AppServices.h"

#include "app/ClipboardImageOpener.h"
#include "app/Editor.h"
#include "app/EditorWindowProvider.h"
#include "app/GtkApplicationWindows.h"
#include "app/ImageFileOpener.h"
#include "app/ProgramClipboard.h"
#include "app/RawBackup.h"
#include "app/SystemHandOff.h"
#include "capture/ScreenCaptureService.h"
#include "capture/CapturePlatform.h"
#include "foundation/WorkerPool.h"
#include "ui/GtkAlertPresenter.h"
#include "ui/GtkBezelNotifier.h"
#include "ui/hotkeys/GlobalShortcuts.h"
#include "ui/hotkeys/HotkeySession.h"

namespace pictova {

// The initialisers run in the members' declaration order, which later ones rely on: the factory
// takes the notifier and clipboard, the service comes from the platform, the provider takes the
// factory. The platform is used without a null check, so construct this only for a session that
// has one, as AppDelegate does after its screen-access check. An empty makeEditors leaves the
// factory empty, and canMakeEditors() then returns false.
AppServices::AppServices(SettingsStore& settings, MainQueue& queue, WorkerPool& workers,
                         const EditorWindowFactoryMaker& makeEditors, ReopenHistoryStore* reopenHistory,
                         DisplaySession session)
    : settings_(settings),
      notifier_(std::make_shared<GtkBezelNotifier>(queue)),
      clipboard_(makeProgramClipboard(queue)),
      editorFactory_(makeEditors ? makeEditors(notifier_, clipboard_) : EditorControllerFactory{}),
      alerts_(std::make_unique<GtkAlertPresenter>()),
      capturePlatform_(makeCapturePlatform(session, workers)),
      captureService_(capturePlatform_->makeService(queue, *notifier_)),
      provider_(std::make_unique<EditorWindowProvider>(queue, editorFactory_)),
      rawBackup_(std::make_unique<RawBackup>(settings, queue, workers)),
      windows_(std::make_unique<GtkApplicationWindows>()) {
  // The callbacks below hold plain pointers, so the service and the pool must outlive the editor.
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
      editorFactory_, reopenHistory, alerts_.get()});
  Editor* editor = editor_.get();
  // Made after the editor, because opened files are passed to it through this pointer.
  fileOpener_ = std::make_unique<ImageFileOpener>(queue, workers, *rawBackup_,
                                                  [editor](const CaptureArtifact& artifact) { editor->openArtifact(artifact); });
  clipboardOpener_ = std::make_unique<ClipboardImageOpener>(*clipboard_, *fileOpener_, *alerts_);
  handOff_ = std::make_unique<SystemHandOff>(*fileOpener_, *alerts_);
}

AppServices::~AppServices() {
  // Shortcuts go before the backend they were given.
  shortcuts_.reset();
  hotkeyBackend_.reset();
  handOff_.reset();
  clipboardOpener_.reset();
  fileOpener_.reset();
  // Editors close while the windows, backup, provider and capture service they were given still
  // exist.
  if (editor_) editor_->closeAll();
  editor_.reset();
  windows_.reset();
  rawBackup_.reset();
  provider_.reset();
  captureService_.reset();
  capturePlatform_.reset();
  // This drops only our share; the clipboard lives on while another owner holds one.
  clipboard_.reset();
  alerts_.reset();
  notifier_.reset();
}

AlertPresenter& AppServices::alerts() { return *alerts_; }
UserNotifier& AppServices::notifier() { return *notifier_; }
Clipboard& AppServices::clipboard() { return *clipboard_; }

GlobalShortcuts& AppServices::startGlobalShortcuts(std::function<void()> captureAndEdit,
                                                   std::function<void()> captureAndCopy) {
  // The backend must exist before the shortcuts, which take a reference to it.
  hotkeyBackend_ = makeHotkeyBackendForSession(HotkeySession::fromEnvironment());
  shortcuts_ = std::make_unique<GlobalShortcuts>(settings_, *hotkeyBackend_, *alerts_,
                                                 GlobalShortcuts::Actions{std::move(captureAndEdit), std::move(captureAndCopy)});
  shortcuts_->setupHotkey();
  return *shortcuts_;
}

}  // namespace pictova
