/*
 * Converts each URI with GLib and keeps the path when its host is absent, "localhost" or this
 * machine's own name, so host "localhost" with path /tmp/a.png gives /tmp/a.png.
 */
#include "ui/preferences/DroppedFiles.h"

#include <glib.h>

#include "foundation/Log.h"

namespace pictova {

std::vector<std::string> droppedFilePaths(const std::vector<std::string>& uris) {
  std::vector<std::string> paths;
  for (const std::string& uri : uris) {
    GError* error = nullptr;
    gchar* hostname = nullptr;
    // Returns null and sets the error for anything but a well-formed file URI; hostname stays null
    // when the URI names none.
    gchar* path = g_filename_from_uri(uri.c_str(), &hostname, &error);
    if (!path) {
      PLOG_INFO("Dropped item {} is not a local file: {}", log::quoted(uri), error ? error->message : "");
      if (error) g_error_free(error);
      continue;
    }
    // A file URI naming another machine is not a file here.
    const bool local = !hostname || g_strcmp0(hostname, "localhost") == 0 || g_strcmp0(hostname, g_get_host_name()) == 0;
    if (local && g_path_is_absolute(path)) {
      paths.emplace_back(path);
    } else {
      PLOG_INFO("Dropped item {} is not a local file", log::quoted(uri));
    }
    // Both strings belong to the caller, and g_free accepts a null hostname.
    g_free(hostname);
    g_free(path);
  }
  return paths;
}

}  // namespace pictova
