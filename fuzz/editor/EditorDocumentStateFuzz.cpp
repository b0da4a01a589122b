// The annotation document as the page posts it ("documentStateSnapshot", exportDocumentState())
// and as reopen stores it: JSON from outside, read by EditorDocumentState and parseDocumentState.
// Input: one JSON text, taken both as a whole payload and as the "state" of one.

#include <cstddef>
#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "FuzzGeneration.h"
#include "editor/EditorDocumentState.h"
#include "foundation/Log.h"

using pictova::EditorDocumentState;
using pictova::parseDocumentState;
using pictova::fuzzing::brokenPromise;
using pictova::fuzzing::fuzzGeneration;

namespace {

// What a state that was accepted must hold.
void checkAccepted(const EditorDocumentState& state) {
  if (!EditorDocumentState::hasDocumentShape(state.state)) brokenPromise();
  const auto* serial = &state.state.at("documentSerial");
  if (serial->get<std::uint64_t>() != state.documentSerial) brokenPromise();
  // What the session sends back to the page (restoration) is the same document.
  const auto text = state.encoded();
  if (!text) return;
  const auto again = nlohmann::json::parse(*text, nullptr, false);
  if (again.is_discarded() || again != state.state) brokenPromise();
  const auto reread = EditorDocumentState::fromJSON(again);
  if (!reread || reread->documentSerial != state.documentSerial) brokenPromise();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  pictova::log::setUp({{}, false});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto value = nlohmann::json::parse(data, data + size, nullptr, false);
  if (value.is_discarded()) return 0;

  if (auto state = EditorDocumentState::fromJSON(value)) checkAccepted(*state);

  const auto& generation = fuzzGeneration();
  const nlohmann::json wrapped{{"generationID", generation.string()}, {"state", value}};
  for (const auto* payload : {&value, &wrapped}) {
    for (const bool strict : {false, true}) {
      for (const std::uint64_t latest : {std::uint64_t{0}, std::uint64_t{7}, UINT64_MAX}) {
        const auto state = parseDocumentState(*payload, generation, strict, latest);
        if (!state) continue;
        checkAccepted(*state);
        if (strict && state->documentSerial < latest) brokenPromise();
        if (const auto* serial = payload->is_object() && payload->contains("serial") ? &payload->at("serial") : nullptr;
            serial && !serial->is_number()) {
          brokenPromise();
        }
      }
    }
  }
  return 0;
}
