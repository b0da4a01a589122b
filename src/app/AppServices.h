#pragma once

#include <memory>

#include "app/CopyWorkflowGate.h"
#include "app/EditorController.h"

typedef struct _GtkApplication GtkApplication;

namespace pictova {

class AlertPresenter;
class Clipboard;
class Editor;
class EditorWindowProvider;
class GtkAlertPresenter;
class GtkApplicationWindows;
class GtkBezelNotifier;
class ImageFileOpener;
class MainQueue;
class RawBackup;
class ScreenCaptureService;
class SettingsStore;
class SystemClipboard;
class UserNotifier;
class WorkerPool;
namespace x11 {
class X11CapturePlatform;
}

// The program's orchestration parts, made together at launch and torn down together at quit, in
// the reverse order. Main thread only.
class AppServices {
 public:
  AppServices(SettingsStore& settings, MainQueue& queue, WorkerPool& workers, EditorControllerFactory editorFactory);
  ~AppServices();
  AppServices(const AppServices&) = delete;
  AppServices& operator=(const AppServices&) = delete;

  Editor& editor() { return *editor_; }
  EditorWindowProvider& provider() { return *provider_; }
  ImageFileOpener& fileOpener() { return *fileOpener_; }
  AlertPresenter& alerts();
  // The bezel, for the program's short messages.
  UserNotifier& notifier();
  Clipboard& clipboard();
  // False when no editor window can be made in this build; then nothing is prewarmed.
  bool canMakeEditors() const { return static_cast<bool>(editorFactory_); }

 private:
  EditorControllerFactory editorFactory_;
  std::unique_ptr<GtkBezelNotifier> notifier_;
  std::unique_ptr<GtkAlertPresenter> alerts_;
  std::unique_ptr<SystemClipboard> clipboard_;
  std::unique_ptr<x11::X11CapturePlatform> capturePlatform_;
  std::unique_ptr<ScreenCaptureService> captureService_;
  std::unique_ptr<EditorWindowProvider> provider_;
  CopyWorkflowGate copyGate_;
  std::unique_ptr<RawBackup> rawBackup_;
  std::unique_ptr<GtkApplicationWindows> windows_;
  std::unique_ptr<Editor> editor_;
  std::unique_ptr<ImageFileOpener> fileOpener_;
};

}  // namespace pictova
