/*
 * Prepares text and colours that come from outside for use in the page. Each escaper walks its
 * input once and builds a new string, and which one fits depends on where the text lands.
 * escapeHTML and escapeCSSString escape their own output again, so apply each just once.
 */
#include "style/PageText.h"

#include <fmt/format.h>

#include "foundation/Color.h"
#include "foundation/Log.h"

namespace pictova {

std::string escapeHTML(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string escapeCSSString(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    // Where char is signed, UTF-8 bytes from 0x80 up would compare as below 0x20; unsigned, they
    // pass through unchanged.
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7f || c == '"' || c == '\'' || c == '\\' || c == '`' || c == '$' || c == '<' ||
        c == '>') {
      // A hex escape ends with a space, which CSS swallows.
      out += fmt::format("\\{:x} ", byte);
    } else {
      out += c;
    }
  }
  return out;
}

std::string scriptSafeJSON(std::string json) {
  std::string out;
  out.reserve(json.size());
  for (char c : json) {
    switch (c) {
      case '<': out += "\\u003c"; break;
      case '>': out += "\\u003e"; break;
      case '&': out += "\\u0026"; break;
      default: out += c;
    }
  }
  return out;
}

std::string checkedColor(const std::string& color, const std::string& fallback, std::string_view what) {
  if (isStrictHexColor(color)) return color;
  PLOG_WARNING("ignoring {} colour {:?}: not #RRGGBB, using {}", what, color, fallback);
  return fallback;
}

}  // namespace pictova
