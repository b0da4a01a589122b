#pragma once

#include <functional>

#include "app/EditorController.h"

typedef struct _GtkApplication GtkApplication;

namespace pictova {

class DetectedTextHistory;
class MainQueue;
class SettingsStore;
class WorkerPool;

// What a new editor window is made with.
struct EditorWindowContext {
  GtkApplication* application = nullptr;
  SettingsStore* settings = nullptr;
  MainQueue* queue = nullptr;
  WorkerPool* workers = nullptr;
  // Where the text recognised in each image goes (the status menu's history); may be none.
  DetectedTextHistory* detectedTextHistory = nullptr;
  // Shows the detected-text hint after a copy; may be empty.
  std::function<void()> showDetectedTextHint;
};

// The factory of the program's editor windows; empty when this build has no editor window, and
// then every capture ends in the "cannot open the editor" notice (its file kept in the archive).
EditorControllerFactory makeEditorWindowFactory(const EditorWindowContext& context);

}  // namespace pictova
