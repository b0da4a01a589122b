/*
 * Validates annotation documents that arrive as loose JSON and turns acceptable ones into typed
 * values. A payload passes through parseDocumentState, which matches the generation first, then
 * has fromJSON check the shape of the state, and compares serials last. A refused document comes
 * back as an empty optional, so callers have one failure case to handle. Nothing is remembered
 * between calls; the latest serial is the caller's to supply.
 */
#include "editor/EditorDocumentState.h"

#include "editor/PageValues.h"

namespace pictova {

namespace {

bool isNumber(const nlohmann::json& object, const char* key) {
  const auto* value = PageValues::member(object, key);
  return value && value->is_number();
}

bool isRect(const nlohmann::json& object, const char* key) {
  const auto* value = PageValues::member(object, key);
  return value && value->is_object() && isNumber(*value, "x") && isNumber(*value, "y") &&
         isNumber(*value, "width") && isNumber(*value, "height");
}

}  // namespace

bool EditorDocumentState::hasDocumentShape(const nlohmann::json& state) {
  if (!state.is_object()) return false;
  const auto* version = PageValues::member(state, "version");
  // The number has to be stored as an integer: 1 passes, while 1.0 is a float in nlohmann::json
  // and is refused, as is 2.
  if (!version || !version->is_number_integer() || version->get<std::int64_t>() != 1) return false;
  const auto* serial = PageValues::member(state, "documentSerial");
  // A non-negative integer may be held as signed or unsigned, depending on how the JSON value was
  // built, so both kinds are accepted; -1 and 3.0 are not.
  if (!serial || !(serial->is_number_unsigned() || (serial->is_number_integer() && serial->get<std::int64_t>() >= 0)))
    return false;
  const auto* size = PageValues::member(state, "imageSize");
  if (!size || !size->is_object() || !isNumber(*size, "width") || !isNumber(*size, "height")) return false;
  const auto* annotations = PageValues::member(state, "annotations");
  return isRect(state, "canvasRect") && isRect(state, "imageRect") && annotations && annotations->is_array();
}

std::optional<EditorDocumentState> EditorDocumentState::fromJSON(const nlohmann::json& state) {
  if (!hasDocumentShape(state)) return std::nullopt;
  // The shape check has proved the key and its type, so at() and get() cannot throw here.
  return EditorDocumentState{state.at("documentSerial").get<std::uint64_t>(), state};
}

std::optional<std::string> EditorDocumentState::encoded() const {
  try {
    // dump() throws on invalid UTF-8 with its default error handler, hence the catch.
    return state.dump();
  } catch (const nlohmann::json::exception&) {
    return std::nullopt;
  }
}

std::optional<EditorDocumentState> parseDocumentState(const nlohmann::json& payload, const Uuid& generationID,
                                                      bool strict, std::uint64_t latestDocumentSerial) {
  auto generationText = PageValues::text(payload, "generationID");
  if (!generationText || *generationText != generationID.string()) return std::nullopt;
  const auto* stateValue = PageValues::member(payload, "state");
  if (!stateValue) return std::nullopt;
  auto state = EditorDocumentState::fromJSON(*stateValue);
  if (!state) return std::nullopt;
  if (const auto* serial = PageValues::member(payload, "serial")) {
    auto number = PageValues::unsignedNumber(*serial);
    if (!number || *number != state->documentSerial) return std::nullopt;
  }
  // An equal serial passes: with a latest serial of 5, a state at 5 is accepted and one at 4
  // refused.
  if (strict && state->documentSerial < latestDocumentSerial) return std::nullopt;
  return state;
}

}  // namespace pictova
