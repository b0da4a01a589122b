#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "editor/EditorSessionTypes.h"
#include "foundation/Uuid.h"

namespace pictova {

// The rest of the editor as the session sees it: the image loader, the style builder, the
// toolbar and inspector, the copy action. Every hook has a neutral default, so an editor part
// that does not exist yet simply does not react.
class EditorSessionHost {
 public:
  virtual ~EditorSessionHost() = default;

  // The editor input and render settings in force now; none without an active input.
  virtual std::optional<EditorRenderContextSnapshot> currentRenderContext() const { return std::nullopt; }
  virtual bool hasCurrentImage() const { return false; }
  // Re-sends the style to the page as a forced update, which requests a new revision.
  virtual void resendStyleForced() {}
  // Starts restoring saved annotations after "captureReady"; true when a restoration took over
  // the completion of the capture load.
  virtual bool restorePendingDocumentStateIfNeeded(const Uuid& /*generationID*/) { return false; }
  // The page reported that it could not restore the saved annotations: show the plain capture.
  virtual void fallbackToRawAfterRestorationFailure() {}
  // The page shell started again by itself (a reload the session did not start) and shows
  // nothing: put the current capture into it again, under a new generation. A capture load still
  // pending stays pending and completes with that generation.
  virtual void pageReinitialized() {}

  virtual void setShareButtonEnabled(bool /*enabled*/) {}
  virtual void setTipLabel(const std::string& /*text*/) {}
  // Double-click on the background: the Copy menu item's copy-and-close action.
  virtual void copyAndClose() {}
  virtual void editorModeChanged(const std::string& /*mode*/) {}
  virtual void refreshInspectorGroups() {}
  virtual void showSelectedAnnotationColor(const std::string& /*color*/) {}
  // "TEXT_ANNOTATION_DEFAULT_SIZE_CHANGED", "REDACT_DEFAULT_MODE_CHANGED", "ARROW_DEFAULT_STYLE_CHANGED",
  // "ARROW_DEFAULT_WEIGHT_CHANGED": the page changed a default itself.
  virtual void annotationDefaultChanged(const std::string& /*event*/, const nlohmann::json& /*payload*/) {}
  // Tear-down: the cached custom background of a reopened editor is no longer needed.
  virtual void deleteReopenCustomBackgroundCache() {}
};

}  // namespace pictova
