#pragma once

#include <nlohmann/json.hpp>

typedef struct _JSCValue JSCValue;

namespace pictova {

// A page value as JSON: undefined and values without a JSON form (functions) read as null.
nlohmann::json javaScriptValueToJSON(JSCValue* value);

}  // namespace pictova
