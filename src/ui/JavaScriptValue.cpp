/*
 * Converts a page value by way of its JSON text. Parsing runs without exceptions: a null pointer,
 * missing text or malformed text gives JSON null.
 */
#include "ui/JavaScriptValue.h"

#include <jsc/jsc.h>

#include "ui/GObjectPtr.h"

namespace pictova {

nlohmann::json javaScriptValueToJSON(JSCValue* value) {
  if (!value || jsc_value_is_undefined(value) || jsc_value_is_null(value)) return nullptr;
  GCharPtr text(jsc_value_to_json(value, 0));
  if (!text) return nullptr;
  auto parsed = nlohmann::json::parse(text.get(), nullptr, false);
  return parsed.is_discarded() ? nlohmann::json(nullptr) : parsed;
}

}  // namespace pictova
