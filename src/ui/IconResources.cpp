/*
 * Finds the icon folder from the path of the running executable and loads an SVG in two steps: its
 * nominal size is read first, then it is rendered at that size times the monitor's scale.
 */
#include "ui/IconResources.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <system_error>

#include "foundation/Log.h"
#include "pictova/BuildPaths.h"
#include "ui/GObjectPtr.h"

namespace pictova {

std::filesystem::path iconResourceDirectory() {
  std::error_code error;
  const auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
  if (!error) {
    // An executable in /usr/bin gives /usr/share/pictova/icons.
    const auto installed = executable.parent_path().parent_path() / "share" / "pictova" / "icons";
    if (std::filesystem::is_directory(installed, error)) return installed;
  }
  return std::filesystem::path(PICTOVA_SOURCE_RESOURCES) / "icons";
}

std::optional<BezelIcon> loadIcon(const std::string& name, int scale) {
  // A slash or a leading dot could turn the name into a path outside the icon folder, so it is
  // refused before any path is built.
  if (name.empty() || name.find('/') != std::string::npos || name.front() == '.') {
    PLOG_WARNING("no icon named \"{}\"", name);
    return std::nullopt;
  }
  const std::filesystem::path file = iconResourceDirectory() / (name + ".svg");
  int width = 0;
  int height = 0;
  if (!gdk_pixbuf_get_file_info(file.c_str(), &width, &height) || width <= 0 || height <= 0) {
    PLOG_WARNING("unable to read the icon {}", file.string());
    return std::nullopt;
  }
  scale = std::max(scale, 1);
  GError* rawError = nullptr;
  // A 24 by 24 icon at scale 2 is rendered at 48 by 48 pixels, while the size returned stays 24 by
  // 24 points.
  GObjectPtr<GdkPixbuf> pixbuf(
      gdk_pixbuf_new_from_file_at_size(file.c_str(), width * scale, height * scale, &rawError));
  GErrorPtr error(rawError);
  if (!pixbuf) {
    PLOG_WARNING("unable to load the icon {}: {}", file.string(), error ? error->message : "unknown error");
    return std::nullopt;
  }
  BezelIcon icon;
  icon.pixbuf = std::shared_ptr<GdkPixbuf>(pixbuf.release(), [](GdkPixbuf* held) { g_object_unref(held); });
  icon.size = {static_cast<double>(width), static_cast<double>(height)};
  return icon;
}

}  // namespace pictova
