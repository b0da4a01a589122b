#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "foundation/Uuid.h"

namespace pictova::EditorPageScripts {

// The texts the native side evaluates in the editor page. The page object is
// window.PictovaEditor; payload objects are compact JSON, so text from outside (paths, colours,
// watermark text) reaches the page only as JSON string values, never as script.

// "void window.PictovaEditor.<function>(<compact JSON>);"
std::string voidCall(const std::string& function, const nlohmann::json& argument);
std::string loadCapture(const nlohmann::json& payload);
std::string updateStyle(const nlohmann::json& payload);
std::string updateOCR(const nlohmann::json& payload);
std::string waitForRender(const Uuid& generationID, std::uint64_t outputRevision);
// stateJSON must be the JSON text of a document state produced by our encoder.
std::string restoreDocumentState(const Uuid& generationID, std::uint64_t outputRevision, const std::string& stateJSON);
std::string exportDocumentState();
std::string currentDocumentVersion();

std::string handleCancelOperation();
std::string resetDragState();
std::string addScreenshotMode();
std::string removeScreenshotMode();
std::string selectedText();

// Starts a tool in the page: "ACTIVATE_COMMAND({ addTextActivated: true })" and its kin, for
// the flag "addTextActivated", "addArrowActivated", "redactActivated" or "addShapeActivated".
std::string activateTool(const std::string& flag);
// "window.NAME && window.NAME(arguments)": a page without the function ignores it. A text
// argument is a JSON string literal (an empty one when the text is not UTF-8); numbers are
// written in decimal.
using CommandArgument = std::variant<std::string, std::int64_t>;
std::string guardedCommand(const std::string& function, const std::vector<CommandArgument>& arguments);

// The URL under which the page fetches a capture generation's image.
std::string captureImageURL(const Uuid& generationID);

}  // namespace pictova::EditorPageScripts
