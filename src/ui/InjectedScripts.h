#pragma once

#include <filesystem>

typedef struct _WebKitUserContentManager WebKitUserContentManager;

namespace pictova {

// The three scripts of ours that run in every editor page before the page's own: the console
// shim, the pointer script and the load script, at document start, main frame only. Read once
// per process from the resource folder's "inject" subfolder.
class InjectedScripts {
 public:
  // Adds them in order; false (and logged) when a script file cannot be read.
  static bool addTo(WebKitUserContentManager* manager, const std::filesystem::path& resourceDirectory);
};

}  // namespace pictova
