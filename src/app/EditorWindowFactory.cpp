#include "app/EditorWindowFactory.h"

namespace pictova {

EditorControllerFactory makeEditorWindowFactory(const EditorWindowContext&) {
  // The editor window (ImageEditorWindowController) is not part of this build yet.
  return {};
}

}  // namespace pictova
