#pragma once

typedef struct _WebKitUserContentManager WebKitUserContentManager;

namespace pictova {

// Writes what the page posts on "logging" (its console, through the injected shim) to our log
// at debug level. Stateless; registered per content manager.
class LoggingMessageHandler {
 public:
  static constexpr const char* kName = "logging";
  static void registerOn(WebKitUserContentManager* manager);
  static void unregisterFrom(WebKitUserContentManager* manager);
};

}  // namespace pictova
