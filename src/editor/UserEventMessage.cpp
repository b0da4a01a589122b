/*
 * Turns the JSON body of a page event into a name and an optional copy of its payload; without a
 * name there is no message.
 */
#include "editor/UserEventMessage.h"

#include "editor/PageValues.h"

namespace pictova {

std::optional<UserEventMessage> UserEventMessage::decode(const nlohmann::json& body) {
  auto name = PageValues::text(body, "name");
  if (!name) return std::nullopt;
  UserEventMessage message{std::move(*name), std::nullopt};
  if (const auto* payload = PageValues::member(body, "payload")) message.payload = *payload;
  return message;
}

}  // namespace pictova
