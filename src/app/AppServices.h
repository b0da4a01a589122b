#pragma once

#include <functional>
#include <memory>

#include "app/CopyWorkflowGate.h"
#include "app/DisplaySession.h"
#include "app/EditorController.h"
#include "app/EditorWindowFactory.h"

typedef struct _GtkApplication GtkApplication;

namespace pictova {

class AlertPresenter;
class CapturePlatform;
class ClipboardImageOpener;
class Clipboard;
class Editor;
class EditorWindowProvider;
class GtkAlertPresenter;
class GtkApplicationWindows;
class GtkBezelNotifier;
class GlobalShortcuts;
class HotkeyBackend;
class ReopenHistoryStore;
class ImageFileOpener;
class MainQueue;
class RawBackup;
class ScreenCaptureService;
class SettingsStore;
class SystemHandOff;
class UserNotifier;
class WorkerPool;

// The program's orchestration parts, made together at launch and torn down together at quit, in
// the reverse order. Main thread only.
class AppServices {
 public:
  // The editors are made with the program's one notifier, which the capture and the orchestration
  // show their messages through as well.
  // reopenHistory: the screenshots closed last, shared with the editors (none: no reopening).
  AppServices(SettingsStore& settings, MainQueue& queue, WorkerPool& workers, const EditorWindowFactoryMaker& makeEditors,
              ReopenHistoryStore* reopenHistory = nullptr, DisplaySession session = {});
  ~AppServices();
  AppServices(const AppServices&) = delete;
  AppServices& operator=(const AppServices&) = delete;

  Editor& editor() { return *editor_; }
  EditorWindowProvider& provider() { return *provider_; }
  ImageFileOpener& fileOpener() { return *fileOpener_; }
  ClipboardImageOpener& clipboardOpener() { return *clipboardOpener_; }
  SystemHandOff& handOff() { return *handOff_; }
  AlertPresenter& alerts();
  // The bezel, for the program's short messages.
  UserNotifier& notifier();
  Clipboard& clipboard();
  // False when no editor window can be made in this build; then nothing is prewarmed.
  bool canMakeEditors() const { return static_cast<bool>(editorFactory_); }
  // Registers the global shortcuts, which run the given commands. Once, at launch.
  GlobalShortcuts& startGlobalShortcuts(std::function<void()> captureAndEdit, std::function<void()> captureAndCopy);
  // None before startGlobalShortcuts.
  GlobalShortcuts* shortcuts() { return shortcuts_.get(); }

 private:
  SettingsStore& settings_;
  std::shared_ptr<GtkBezelNotifier> notifier_;
  // The program's one clipboard, shared with the editors.
  std::shared_ptr<Clipboard> clipboard_;
  EditorControllerFactory editorFactory_;
  std::unique_ptr<GtkAlertPresenter> alerts_;
  std::unique_ptr<CapturePlatform> capturePlatform_;
  std::unique_ptr<ScreenCaptureService> captureService_;
  std::unique_ptr<EditorWindowProvider> provider_;
  CopyWorkflowGate copyGate_;
  std::unique_ptr<RawBackup> rawBackup_;
  std::unique_ptr<GtkApplicationWindows> windows_;
  std::unique_ptr<Editor> editor_;
  std::unique_ptr<ImageFileOpener> fileOpener_;
  std::unique_ptr<ClipboardImageOpener> clipboardOpener_;
  std::unique_ptr<SystemHandOff> handOff_;
  std::unique_ptr<HotkeyBackend> hotkeyBackend_;
  std::unique_ptr<GlobalShortcuts> shortcuts_;
};

}  // namespace pictova
