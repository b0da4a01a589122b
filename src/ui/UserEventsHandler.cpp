/*
 * Passes a WebKit content manager's script messages to a delegate as JSON. registerOn keeps a
 * reference to the manager, so that the destructor can still unregister and disconnect. Call it at
 * most once, since a second call would overwrite manager_ and handlerID_.
 */
#include "ui/UserEventsHandler.h"

#include <webkit2/webkit2.h>

#include "ui/JavaScriptValue.h"

namespace pictova {

UserEventsHandler::UserEventsHandler(UserEventsHandlerDelegate& delegate, std::weak_ptr<bool> delegateAlive)
    : delegate_(delegate), delegateAlive_(std::move(delegateAlive)) {}

UserEventsHandler::~UserEventsHandler() {
  if (manager_) {
    webkit_user_content_manager_unregister_script_message_handler(manager_, kName);
    g_signal_handler_disconnect(manager_, handlerID_);
    g_object_unref(manager_);
  }
}

void UserEventsHandler::registerOn(WebKitUserContentManager* manager) {
  manager_ = WEBKIT_USER_CONTENT_MANAGER(g_object_ref(manager));
  // Connected before the name is registered, so that no message arrives unheard. The part after
  // "::" must equal kName.
  handlerID_ = g_signal_connect(
      manager, "script-message-received::events",
      G_CALLBACK(+[](WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
        auto* self = static_cast<UserEventsHandler*>(data);
        auto alive = self->delegateAlive_.lock();
        if (!alive || !*alive) return;
        self->delegate_.onUserEventsMessage(javaScriptValueToJSON(webkit_javascript_result_get_js_value(result)));
      }),
      this);
  webkit_user_content_manager_register_script_message_handler(manager, kName);
}

}  // namespace pictova
