#pragma once

#include <memory>

#include <nlohmann/json.hpp>

typedef struct _WebKitUserContentManager WebKitUserContentManager;

namespace pictova {

class UserEventsHandlerDelegate {
 public:
  virtual ~UserEventsHandlerDelegate() = default;
  virtual void onUserEventsMessage(const nlohmann::json& message) = 0;
};

// Receives what the page posts on "events" and hands it to its delegate (the web view) while
// that still exists; a message arriving after the delegate is gone is dropped.
class UserEventsHandler {
 public:
  static constexpr const char* kName = "events";

  UserEventsHandler(UserEventsHandlerDelegate& delegate, std::weak_ptr<bool> delegateAlive);
  ~UserEventsHandler();
  UserEventsHandler(const UserEventsHandler&) = delete;
  UserEventsHandler& operator=(const UserEventsHandler&) = delete;

  void registerOn(WebKitUserContentManager* manager);

 private:
  UserEventsHandlerDelegate& delegate_;
  std::weak_ptr<bool> delegateAlive_;
  WebKitUserContentManager* manager_ = nullptr;
  unsigned long handlerID_ = 0;
};

}  // namespace pictova
