#pragma once

#include <filesystem>

typedef struct _WebKitUserContentManager WebKitUserContentManager;

namespace pictova {

// The three scripts of ours that run in every editor page before the page's own: the console
// shim, the pointer script and the load script, at document start, main frame only. Each file is
// read from the resource folder's "inject" subfolder once per process and the script is shared
// by every view; a file that could not be read is not remembered and is read again for the next
// view. Main thread only.
class InjectedScripts {
 public:
  // Adds them in order; false (and logged) when a script file cannot be read, in which case the
  // others are still added.
  static bool addTo(WebKitUserContentManager* manager, const std::filesystem::path& resourceDirectory);
};

}  // namespace pictova
