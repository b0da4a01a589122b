#include "share/ShareLink.h"

#include <gio/gio.h>

namespace pictova::share {

std::string ShareLink::forURL(std::string_view url) {
  const std::string text(url);
  // Everything but the unreserved characters and "/" and ":" is escaped, so that "&", "=", "+",
  // "#", "?" and "%" inside the file URL stay part of the value.
  g_autofree gchar* escaped = g_uri_escape_string(text.c_str(), "/:", FALSE);
  return std::string("pictova://openEditor?path=") + escaped;
}

std::optional<std::string> ShareLink::urlForArgument(std::string_view argument, const std::string& folder) {
  if (argument.empty()) return std::nullopt;
  const std::string text(argument);
  GFile* file = g_file_new_for_commandline_arg_and_cwd(text.c_str(), folder.c_str());
  g_autofree gchar* uri = g_file_get_uri(file);
  g_object_unref(file);
  if (!uri) return std::nullopt;
  return std::string(uri);
}

}  // namespace pictova::share
