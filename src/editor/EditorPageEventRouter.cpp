/*
 * Turns named page events with JSON payloads into calls on the target and the host. A name is
 * tried against the protocol events first and reaches the editor events only when none of them
 * claims it. Editor events also update the pointer, mode and selection that holdsOutput combines,
 * and they do so before calling out, so a callback that asks sees the new state. Resetting
 * restores the starting values without telling anyone.
 */
#include "editor/EditorPageEventRouter.h"

#include <cmath>

#include "editor/EditorPageEventTarget.h"
#include "editor/EditorSessionHost.h"
#include "editor/PageValues.h"
#include "foundation/Log.h"

namespace pictova {

namespace {

bool isAnnotationType(const std::string& type) {
  return type == "text" || type == "arrow" || type == "shape" || type == "redact";
}

// An identifier key that must hold text; text that does not parse reads as no identifier. None
// at all when the key is missing or holds something else.
std::optional<std::optional<Uuid>> optionalIdentifier(const nlohmann::json& payload, const char* key) {
  auto value = PageValues::text(payload, key);
  if (!value) return std::nullopt;
  return Uuid::parse(*value);
}

}  // namespace

void EditorPageEventRouter::reset() {
  webViewMouseDown_ = false;
  currentEditorMode_ = "free";
  selection_.reset();
}

void EditorPageEventRouter::route(const std::string& name, const std::optional<nlohmann::json>& payloadValue) {
  static const nlohmann::json kNone;
  // Both branches are lvalues of one type, so the payload is bound without a copy; a missing
  // payload reads as JSON null.
  const nlohmann::json& payload = payloadValue ? *payloadValue : kNone;
  if (routeProtocolEvent(name, payload)) return;
  routeEditorEvent(name, payload);
  // Reached for unknown names too, but not for protocol events. A mouseup has already cleared the
  // flag here, so it brings the tip back.
  if (!webViewMouseDown_) host_.setTipLabel(kTipText);
}

bool EditorPageEventRouter::routeProtocolEvent(const std::string& name, const nlohmann::json& payload) {
  // Events whose identifier is optional: they need the key as text.
  using OptionalIdentifierEvent = void (EditorPageEventTarget::*)(const std::optional<Uuid>&);
  static const std::pair<const char*, std::pair<const char*, OptionalIdentifierEvent>> kOptionalIdentifierEvents[] = {
      {"editorReady", {"shellGenerationID", &EditorPageEventTarget::editorReady}},
      {"webImageDecoded", {"generationID", &EditorPageEventTarget::webImageDecoded}},
      {"captureFailed", {"generationID", &EditorPageEventTarget::captureFailed}},
      {"outputReady", {"generationID", &EditorPageEventTarget::outputReady}},
  };
  for (const auto& [event, handling] : kOptionalIdentifierEvents) {
    if (name != event) continue;
    // The outer optional decides whether the target is called, the inner one is what it receives:
    // a generationID of "abc" still calls outputReady, with no identifier, while a missing key
    // calls nothing.
    if (auto identifier = optionalIdentifier(payload, handling.first)) (target_.*handling.second)(*identifier);
    // The name is claimed even when its payload was dropped, so a malformed protocol event never
    // reaches the editor events.
    return true;
  }

  if (name == "captureReady") {
    if (auto generation = PageValues::identifier(payload, "generationID")) {
      target_.captureReady(*generation, PageValues::unsignedOrZero(payload, "outputRevision"),
                           PageValues::unsignedOrZero(payload, "documentSerial"));
    }
  } else if (name == "renderReady") {
    const auto generation = PageValues::identifier(payload, "generationID");
    const auto revision = PageValues::unsignedNumber(payload, "outputRevision");
    // The revision is required here, while an absent serial is passed on as absent and left to the
    // target.
    if (generation && revision) {
      target_.renderReady(*generation, *revision, PageValues::unsignedNumber(payload, "documentSerial"));
    }
  } else if (name == "restorationFailed") {
    const auto generation = PageValues::identifier(payload, "generationID");
    const auto revision = PageValues::unsignedNumber(payload, "outputRevision");
    if (generation && revision) target_.restorationFailed(*generation, *revision);
  } else if (name == "outputChanged") {
    if (auto generation = optionalIdentifier(payload, "generationID")) {
      target_.outputChanged(*generation, PageValues::unsignedOrZero(payload, "documentSerial"));
    }
  } else if (name == "documentChanged") {
    if (auto generation = optionalIdentifier(payload, "generationID")) {
      target_.documentChanged(*generation, PageValues::unsignedOrZero(payload, "serial"));
    }
  } else if (name == "documentStateSnapshot") {
    target_.documentStateSnapshot(payload);
  } else if (name == "windowload") {
    // Only a document we generated names itself; a page without the global (the shell) posts
    // null, and text that does not parse names none of ours.
    if (auto generation = PageValues::identifier(payload, "documentGenerationID")) target_.windowLoaded(*generation);
  } else {
    return false;
  }
  return true;
}

void EditorPageEventRouter::routeEditorEvent(const std::string& name, const nlohmann::json& payload) {
  if (name == "dblclick") {
    host_.copyAndClose();
  } else if (name == "mousedown") {
    webViewMouseDown_ = true;
  } else if (name == "mouseup") {
    webViewMouseDown_ = false;
    target_.pageInteractionEnded();
  } else if (name == "CHANGE_MODE") {
    // A payload that is not text leaves the mode and the selection as they were.
    if (!payload.is_string()) return;
    const auto mode = payload.get<std::string>();
    PLOG_DEBUG("mode={}", mode);
    currentEditorMode_ = mode;
    // Switching to a tool drops the selection; going back to "free" keeps it.
    if (mode != "free") selection_.reset();
    host_.editorModeChanged(mode);
    host_.refreshInspectorGroups();
    // Called for tool modes too: after "arrow" holdsOutput is still true, so this call alone does
    // not mean that output may be taken.
    target_.pageInteractionEnded();
  } else if (name == "ANNOTATION_SELECTED") {
    annotationSelected(payload);
  } else if (name == "ANNOTATION_DESELECTED") {
    selection_.reset();
    host_.refreshInspectorGroups();
    target_.pageInteractionEnded();
  } else if (name == "TEXT_ANNOTATION_DEFAULT_SIZE_CHANGED") {
    if (const auto* size = PageValues::member(payload, "fontSize"); size && size->is_number()) {
      host_.annotationDefaultChanged(name, payload);
    }
  } else if (name == "REDACT_DEFAULT_MODE_CHANGED" || name == "ARROW_DEFAULT_STYLE_CHANGED" ||
             name == "ARROW_DEFAULT_WEIGHT_CHANGED") {
    // Each event must carry its own key as text; the value itself is not checked before the whole
    // payload goes to the host.
    const char* key = name == "REDACT_DEFAULT_MODE_CHANGED"   ? "redactMode"
                      : name == "ARROW_DEFAULT_STYLE_CHANGED" ? "arrowStyle"
                                                              : "arrowWeight";
    if (PageValues::text(payload, key)) host_.annotationDefaultChanged(name, payload);
  }
}

void EditorPageEventRouter::annotationSelected(const nlohmann::json& payload) {
  auto id = PageValues::text(payload, "id");
  auto type = PageValues::text(payload, "type");
  // A rejected event returns before anything is stored, so the earlier selection stays.
  if (!id || !type || !isAnnotationType(*type)) return;
  AnnotationSelection selection;
  selection.id = *id;
  selection.type = *type;
  selection.color = PageValues::text(payload, "color");
  selection.redactMode = PageValues::text(payload, "redactMode");
  selection.arrowStyle = PageValues::text(payload, "arrowStyle");
  selection.arrowWeight = PageValues::text(payload, "arrowWeight");
  if (const auto* size = PageValues::member(payload, "fontSize"); size && size->is_number()) {
    const double value = size->get<double>();
    // Converting a double that does not fit an int is undefined, so the range is checked first.
    // The cast cuts toward zero: 17.9 becomes 17, and 2147483648.0 is refused. A refused size
    // leaves only textSize empty; the annotation is still selected.
    if (std::isfinite(value) && value > -2147483648.0 && value < 2147483648.0) {
      selection.textSize = static_cast<int>(value);
    }
  }
  // Stored before the host is called, and read through the member from here on because the local
  // has been moved from.
  selection_ = std::move(selection);
  if (selection_->color) host_.showSelectedAnnotationColor(*selection_->color);
  host_.refreshInspectorGroups();
}

}  // namespace pictova
