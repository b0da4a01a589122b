/*
 * Passes script messages from a content manager to the debug log, with the signal connection and
 * the handler name set up and taken down as a pair.
 */
#include "ui/LoggingMessageHandler.h"

#include <webkit2/webkit2.h>

#include "foundation/Log.h"
#include "ui/JavaScriptValue.h"

namespace pictova {

namespace {
void received(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer) {
  const auto body = javaScriptValueToJSON(webkit_javascript_result_get_js_value(result));
  // A string is logged bare, since dump() would put it in quotes; an object is logged as its JSON
  // text.
  PLOG_DEBUG("{}", body.is_string() ? body.get<std::string>() : body.dump());
}
}  // namespace

void LoggingMessageHandler::registerOn(WebKitUserContentManager* manager) {
  // Connected before the name is registered, so no message can arrive unheard. The part after "::"
  // must equal kName.
  g_signal_connect(manager, "script-message-received::logging", G_CALLBACK(received), nullptr);
  webkit_user_content_manager_register_script_message_handler(manager, kName);
}

void LoggingMessageHandler::unregisterFrom(WebKitUserContentManager* manager) {
  webkit_user_content_manager_unregister_script_message_handler(manager, kName);
  g_signal_handlers_disconnect_by_func(manager, reinterpret_cast<gpointer>(received), nullptr);
}

}  // namespace pictova
