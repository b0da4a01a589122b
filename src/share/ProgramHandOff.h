#pragma once

#include <string>

namespace pictova::share {

// Hands a link to the program. First straight to its "open-url" action over the session bus
// (org.freedesktop.Application.ActivateAction on app.pictova.Pictova), which starts the program
// through its D-Bus service file when it is not running; when the bus cannot reach it, the
// desktop's handler of pictova:// addresses is asked to open the link instead.
class ProgramHandOff {
 public:
  // True when the link was delivered; otherwise `error` says why.
  static bool send(const std::string& link, std::string* error);

  static constexpr const char* APPLICATION_ID = "app.pictova.Pictova";
  static constexpr const char* OBJECT_PATH = "/app/pictova/Pictova";
  static constexpr const char* ACTION = "open-url";
};

}  // namespace pictova::share
