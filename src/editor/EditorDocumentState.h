#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "foundation/Uuid.h"

namespace pictova {

// The page's annotation document as exchanged over the bridge: the JSON object with "version",
// "documentSerial", "canvasRect", "imageRect", "imageSize" and "annotations", kept as the page
// sent it, with its serial read out. The reopen history owns the full record and its rules;
// here the session checks the shape it relies on.
struct EditorDocumentState {
  std::uint64_t documentSerial = 0;
  nlohmann::json state;

  // True when the object has the document's keys with the right kinds of value.
  static bool hasDocumentShape(const nlohmann::json& state);
  static std::optional<EditorDocumentState> fromJSON(const nlohmann::json& state);
  // The state as compact JSON text; none when it holds text that is not valid UTF-8.
  std::optional<std::string> encoded() const;
};

// Reads a "documentStateSnapshot" payload or an exportDocumentState() reply:
// {"generationID": text, "state": object, "serial": number (optional)}. The generation text must
// equal the canonical text of the given generation, and "serial", when present, the state's
// serial. Strict parsing also refuses a state older than latestDocumentSerial.
std::optional<EditorDocumentState> parseDocumentState(const nlohmann::json& payload, const Uuid& generationID,
                                                      bool strict, std::uint64_t latestDocumentSerial);

}  // namespace pictova
