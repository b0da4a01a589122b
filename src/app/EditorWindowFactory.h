#pragma once

#include <functional>
#include <memory>

#include "app/EditorController.h"
#include "editor/EditorCaptureLoader.h"

typedef struct _GtkApplication GtkApplication;

namespace pictova {

class Clipboard;

class DetectedTextHistory;
class EditorNotifier;
class MainQueue;
class ReopenHistoryStore;
class SettingsStore;
class WorkerPool;

// What a new editor window is made with.
struct EditorWindowContext {
  GtkApplication* application = nullptr;
  SettingsStore* settings = nullptr;
  MainQueue* queue = nullptr;
  WorkerPool* workers = nullptr;
  // The editors' time limits for their page loads.
  EditorLoadTimeouts loadTimeouts{};
  // Where the text recognised in each image goes (the status menu's history); may be none.
  DetectedTextHistory* detectedTextHistory = nullptr;
  // Shows the detected-text hint after a copy; may be empty.
  std::function<void()> showDetectedTextHint;
  // Where a closed editor leaves what it showed, to be reopened; may be none.
  ReopenHistoryStore* reopenHistory = nullptr;
};

// Makes the factory of the program's editor windows once the program's one notifier exists: the
// editors show their messages through it, beside those of the capture and the orchestration, and
// hold it for as long as they live. Gives an empty factory when this build has no editor window;
// then every capture ends in the "cannot open the editor" notice (its file kept in the archive).
// The editors copy through the program's one clipboard, which they hold too.
using EditorWindowFactoryMaker =
    std::function<EditorControllerFactory(std::shared_ptr<EditorNotifier> notifier, std::shared_ptr<Clipboard> clipboard)>;

EditorWindowFactoryMaker makeEditorWindowFactory(const EditorWindowContext& context);

}  // namespace pictova
