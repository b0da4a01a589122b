/*
 * Finds the editor page's directory from the running program's own path, or in the source tree
 * when viewer.html is not there.
 */
#include "ui/EditorResources.h"

#include "pictova/BuildPaths.h"

#include <system_error>

namespace pictova {

std::filesystem::path editorResourceDirectory() {
  std::error_code error;
  const auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
  if (!error) {
    // A program at /opt/x/bin/app looks in /opt/x/share/pictova/editor.
    const auto installed = executable.parent_path().parent_path() / "share" / "pictova" / "editor";
    if (std::filesystem::is_regular_file(installed / "viewer.html", error)) return installed;
  }
  return std::filesystem::path(PICTOVA_SOURCE_RESOURCES) / "editor";
}

}  // namespace pictova
