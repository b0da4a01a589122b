/*
 * Turns an address into the path of a local file or a reason for refusing it. resolve() works from
 * the outside in: the text as a whole, scheme and host, the path item of the query, the file URL
 * inside that item, and last the file on disk. The first check that fails ends it. What GLib
 * allocates is held by owners, so the early returns release it.
 */
#include "app/OpenEditorURL.h"

#include <glib.h>
#include <unistd.h>

#include <memory>

namespace pictova {
namespace {

struct UriUnref {
  void operator()(GUri* uri) const { g_uri_unref(uri); }
};
struct GFree {
  void operator()(gchar* text) const { g_free(text); }
};
using GCharOwner = std::unique_ptr<gchar, GFree>;

OpenEditorURL::Resolution refuse(std::string reason) { return {std::nullopt, std::move(reason)}; }

std::string takeError(GError* error) {
  std::string message = error ? error->message : "unknown error";
  if (error) g_error_free(error);
  return message;
}

// The first query item named `name`, decoded; nothing when there is none.
std::optional<std::string> queryItem(const char* query, const char* name, std::string* problem) {
  if (!query) return std::nullopt;
  GUriParamsIter items;
  g_uri_params_iter_init(&items, query, -1, "&", G_URI_PARAMS_NONE);
  gchar* key = nullptr;
  gchar* value = nullptr;
  GError* error = nullptr;
  // Each round hands over a newly allocated key and value; both get an owner before the comparison
  // can return.
  while (g_uri_params_iter_next(&items, &key, &value, &error)) {
    GCharOwner ownedKey(key), ownedValue(value);
    if (key && std::string_view(key) == name) return std::string(value ? value : "");
  }
  // The loop stops at the end of the query and at a malformed item alike; only error tells the two
  // apart.
  if (error) *problem = "bad query: " + takeError(error);
  return std::nullopt;
}

}  // namespace

bool OpenEditorURL::hasOurScheme(std::string_view text) {
  const std::string prefix = std::string(SCHEME) + ":";
  // The colon is part of the prefix, so "pictovax:" does not match. The size test comes first
  // because text need not end in a NUL.
  return text.size() >= prefix.size() && g_ascii_strncasecmp(text.data(), prefix.c_str(), prefix.size()) == 0;
}

OpenEditorURL::Resolution OpenEditorURL::resolve(std::string_view url) {
  const std::string text(url);
  // GLib reads up to the first NUL, so with one inside, only the part before it would be checked.
  if (text.size() != std::char_traits<char>::length(text.c_str())) return refuse("a NUL byte in the address");
  GError* error = nullptr;
  std::unique_ptr<GUri, UriUnref> parsed(g_uri_parse(text.c_str(), G_URI_FLAGS_ENCODED_QUERY, &error));
  if (!parsed) return refuse("not an address: " + takeError(error));
  const char* scheme = g_uri_get_scheme(parsed.get());
  if (!scheme || g_ascii_strcasecmp(scheme, SCHEME) != 0) return refuse("not a pictova address");
  const char* host = g_uri_get_host(parsed.get());
  if (!host || g_ascii_strcasecmp(host, HOST) != 0) return refuse("not an openEditor address");
  std::string problem;
  const auto value = queryItem(g_uri_get_query(parsed.get()), PATH_ITEM, &problem);
  if (!value) return refuse(problem.empty() ? "no path item" : problem);

  gchar* rawHost = nullptr;
  GCharOwner path(g_filename_from_uri(value->c_str(), &rawHost, &error));
  GCharOwner fileHost(rawHost);
  if (!path) return refuse("the path item is not a file URL: " + takeError(error));
  if (fileHost && *fileHost && g_ascii_strcasecmp(fileHost.get(), "localhost") != 0)
    return refuse("the file is on another machine");
  const std::filesystem::path file(path.get());
  std::error_code ec;
  if (!std::filesystem::exists(file, ec)) return refuse("no such file");
  if (!std::filesystem::is_regular_file(file, ec)) return refuse("not a regular file");
  if (::access(file.c_str(), R_OK) != 0) return refuse("the file cannot be read");
  return {file, {}};
}

}  // namespace pictova
