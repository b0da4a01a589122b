#pragma once

#include <string>
#include <string_view>

namespace pictova {

// Escapes text for HTML element content and attribute values: & < > " '.
std::string escapeHTML(std::string_view text);

// Escapes text for the inside of a CSS string in double quotes, as in url("…"): quotes,
// backslashes, line breaks and other control characters, and the characters that would end a
// script template literal or a style element (` $ <) become CSS hexadecimal escapes.
std::string escapeCSSString(std::string_view text);

// A JSON text made safe to embed in a <script> element: "<", ">" and "&" are written as \u
// escapes (the value stays the same).
std::string scriptSafeJSON(std::string json);

// `color` when it is exactly "#" and six hexadecimal digits; otherwise the fallback, with a
// warning naming what the colour was for.
std::string checkedColor(const std::string& color, const std::string& fallback, std::string_view what);

}  // namespace pictova
