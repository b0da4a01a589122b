/*
 * Turns a bezel message into an info log entry, icon first.
 */
#include "editor/EditorNotifier.h"

#include "foundation/Log.h"

namespace pictova {

void LoggingEditorNotifier::showBezel(const std::string& text, const std::string& icon) {
  PLOG_INFO("bezel [{}]: {}", icon, text);
}

}  // namespace pictova
