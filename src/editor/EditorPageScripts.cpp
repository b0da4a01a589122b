/*
 * Builds the JavaScript texts the editor evaluates in its page, as plain strings; nothing here
 * talks to the page. Calls that carry an object go through voidCall, which writes it as JSON,
 * while the calls tied to a generation and a revision are assembled by hand around a UUID and a
 * decimal number. Function names, flags and the restored state are inserted as they are, so the
 * caller has to pass plain identifiers and complete JSON.
 */
#include "editor/EditorPageScripts.h"

namespace pictova::EditorPageScripts {

// The void prefix makes the script's value undefined, whatever the page function returns. dump()
// throws when a string in the payload is not valid UTF-8, and the exception passes to the caller.
std::string voidCall(const std::string& function, const nlohmann::json& argument) {
  // dump() escapes every string value, so nothing in the payload can end the string early;
  // U+2028/U+2029 are valid inside JS string literals since ES2019.
  return "void window.PictovaEditor." + function + "(" + argument.dump() + ");";
}

std::string loadCapture(const nlohmann::json& payload) { return voidCall("loadCapture", payload); }
std::string updateStyle(const nlohmann::json& payload) { return voidCall("updateStyle", payload); }
std::string updateOCR(const nlohmann::json& payload) { return voidCall("updateOCR", payload); }

std::string waitForRender(const Uuid& generationID, std::uint64_t outputRevision) {
  return "void window.PictovaEditor.waitForRender({\n  generationID: '" + generationID.string() +
         "',\n  outputRevision: " + std::to_string(outputRevision) + "\n});";
}

std::string restoreDocumentState(const Uuid& generationID, std::uint64_t outputRevision, const std::string& stateJSON) {
  return "void window.PictovaEditor.restoreDocumentState({\n  generationID: '" + generationID.string() +
         "',\n  outputRevision: " + std::to_string(outputRevision) + ",\n  state: " + stateJSON + "\n});";
}

std::string exportDocumentState() { return "window.PictovaEditor.exportDocumentState();"; }
std::string currentDocumentVersion() { return "window.PictovaEditor.currentDocumentVersion();"; }

std::string handleCancelOperation() {
  // Without the handler in the page, && yields undefined instead of throwing.
  return "(function() {\n  return window.HANDLE_CANCEL_OPERATION && window.HANDLE_CANCEL_OPERATION()\n})()";
}

std::string resetDragState() { return "window.resetDragState();"; }

std::string addScreenshotMode() {
  return "(function() {\n  window.document.body.classList.add('screenshot-mode');\n})();";
}

std::string removeScreenshotMode() { return "window.document.body.classList.remove('screenshot-mode');"; }

std::string selectedText() { return "(function() {\n  return window.getSelection().toString()\n})()"; }

std::string activateTool(const std::string& flag) { return "ACTIVATE_COMMAND({ " + flag + ": true })"; }

std::string guardedCommand(const std::string& function, const std::vector<CommandArgument>& arguments) {
  // With function "f" and the arguments "a" and 5 the result is: window.f && window.f("a", 5).
  std::string call = "window." + function + " && window." + function + "(";
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    if (i > 0) call += ", ";
    if (const auto* text = std::get_if<std::string>(&arguments[i])) {
      try {
        call += nlohmann::json(*text).dump();
      } catch (const nlohmann::json::exception&) {
        // An empty literal keeps the later arguments in their positions.
        call += "\"\"";
      }
    } else {
      call += std::to_string(std::get<std::int64_t>(arguments[i]));
    }
  }
  return call + ")";
}

std::string captureImageURL(const Uuid& generationID) { return "pictova-capture://capture/" + generationID.string(); }

}  // namespace pictova::EditorPageScripts
