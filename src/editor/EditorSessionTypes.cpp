/*
 * Turns the session's state and error enums into fixed text and builds the key that names one
 * painted page state. The functions read only their arguments and keep nothing, so calls need no
 * order.
 */
#include "editor/EditorSessionTypes.h"

namespace pictova {

const char* toString(AutomaticRedactionState state) {
  switch (state) {
    case AutomaticRedactionState::idle: return "idle";
    case AutomaticRedactionState::processing: return "processing";
    case AutomaticRedactionState::ready: return "ready";
    case AutomaticRedactionState::failed: return "failed";
  }
  // Reached only by a value outside the enumerators, such as one made by a cast. Without a default
  // case, a compiler can warn when a new enumerator has no text.
  return "unknown";
}

const char* toString(EditorCaptureLoadError error) {
  switch (error) {
    case EditorCaptureLoadError::shellUnavailable: return "shellUnavailable";
    case EditorCaptureLoadError::imageUnavailable: return "imageUnavailable";
    case EditorCaptureLoadError::imageEncodingFailed: return "imageEncodingFailed";
    case EditorCaptureLoadError::javaScriptFailed: return "javaScriptFailed";
    case EditorCaptureLoadError::timedOut: return "timedOut";
    case EditorCaptureLoadError::webContentTerminated: return "webContentTerminated";
  }
  return "unknown";
}

const char* toString(EditorExportError error) {
  switch (error) {
    case EditorExportError::automaticRedactionFailed: return "automaticRedactionFailed";
    case EditorExportError::automaticRedactionTimedOut: return "automaticRedactionTimedOut";
    case EditorExportError::renderTimedOut: return "renderTimedOut";
    case EditorExportError::cancelled: return "cancelled";
    case EditorExportError::snapshotFailed: return "snapshotFailed";
  }
  return "unknown";
}

std::string snapshotJoinKey(const std::optional<Uuid>& generationID, std::uint64_t revision, std::uint64_t serial) {
  // Without a generation, revision 3 and serial 7 give "legacy/3/7". The slashes keep 1 and 23
  // apart from 12 and 3.
  return (generationID ? generationID->string() : std::string("legacy")) + "/" + std::to_string(revision) + "/" +
         std::to_string(serial);
}

}  // namespace pictova
