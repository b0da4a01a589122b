#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace pictova {

// The envelope of a message on the "events" handler: {"name": text, "payload": any}.
struct UserEventMessage {
  std::string name;
  std::optional<nlohmann::json> payload;  // absent when the key is missing

  // None when the body is no object or its "name" is missing or not text.
  static std::optional<UserEventMessage> decode(const nlohmann::json& body);
};

}  // namespace pictova
