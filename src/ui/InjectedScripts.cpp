#include "ui/InjectedScripts.h"

#include <array>
#include <fstream>
#include <mutex>
#include <sstream>

#include <webkit2/webkit2.h>

#include "foundation/Log.h"

namespace pictova {

namespace {

constexpr std::array<const char*, 3> kScriptFiles{"console-shim.js", "pointer.js", "load.js"};

struct SharedScripts {
  std::array<WebKitUserScript*, 3> scripts{};
  bool complete = false;
};

SharedScripts loadScripts(const std::filesystem::path& resourceDirectory) {
  SharedScripts loaded;
  loaded.complete = true;
  for (std::size_t i = 0; i < kScriptFiles.size(); ++i) {
    const auto file = resourceDirectory / "inject" / kScriptFiles[i];
    std::ifstream input(file, std::ios::binary);
    std::ostringstream text;
    text << input.rdbuf();
    if (!input || text.str().empty()) {
      PLOG_ERROR("unable to read the injected page script {}", file.string());
      loaded.complete = false;
      continue;
    }
    loaded.scripts[i] = webkit_user_script_new(text.str().c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  }
  return loaded;
}

}  // namespace

bool InjectedScripts::addTo(WebKitUserContentManager* manager, const std::filesystem::path& resourceDirectory) {
  // Created once and shared by every editor view for the life of the process.
  static const SharedScripts shared = loadScripts(resourceDirectory);
  for (auto* script : shared.scripts) {
    if (script) webkit_user_content_manager_add_script(manager, script);
  }
  return shared.complete;
}

}  // namespace pictova
