/*
 * Reads the page scripts from disk on first use and adds them to a view's content manager. addTo()
 * walks the file names in order and asks script() for each; script() answers from a map keyed by
 * full path and reads the file only on a miss. A failed read leaves no entry in the map, so a
 * later call tries again.
 */
#include "ui/InjectedScripts.h"

#include <array>
#include <map>

#include <webkit2/webkit2.h>

#include "foundation/Log.h"
#include "ui/GObjectPtr.h"

namespace pictova {

namespace {

constexpr std::array<const char*, 3> kScriptFiles{"console-shim.js", "pointer.js", "load.js"};

// The scripts read so far, by file. Kept for the life of the process and never torn down, so
// that no exit-time destructor runs into WebKit after it has shut down.
std::map<std::filesystem::path, WebKitUserScript*>& readScripts() {
  static auto* scripts = new std::map<std::filesystem::path, WebKitUserScript*>();
  return *scripts;
}

WebKitUserScript* script(const std::filesystem::path& file) {
  auto& scripts = readScripts();
  if (auto found = scripts.find(file); found != scripts.end()) return found->second;
  gchar* contents = nullptr;
  gsize length = 0;
  GError* rawError = nullptr;
  const bool read = g_file_get_contents(file.c_str(), &contents, &length, &rawError);
  GCharPtr text(contents);
  GErrorPtr error(rawError);
  // An empty file counts as a failure although the read itself succeeded; no error is set then,
  // hence the fallback text in the log.
  if (!read || length == 0) {
    PLOG_ERROR("unable to read the injected page script {}: {}; it is read again for the next editor view",
               file.string(), error ? error->message : "the file is empty");
    return nullptr;
  }
  WebKitUserScript* created = webkit_user_script_new(text.get(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                     WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  // The map keeps the reference from creation, so callers get a borrowed pointer and must not
  // unref it.
  scripts.emplace(file, created);
  return created;
}

}  // namespace

bool InjectedScripts::addTo(WebKitUserContentManager* manager, const std::filesystem::path& resourceDirectory) {
  bool complete = true;
  for (const char* name : kScriptFiles) {
    if (auto* found = script(resourceDirectory / "inject" / name)) {
      webkit_user_content_manager_add_script(manager, found);
    } else {
      complete = false;
    }
  }
  return complete;
}

}  // namespace pictova
