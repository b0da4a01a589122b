#pragma once

#include <filesystem>

namespace pictova::xdg {

// The XDG base folders, each falling back to the freedesktop.org default when its variable is
// unset or not absolute.
std::filesystem::path home();
std::filesystem::path configHome();
std::filesystem::path cacheHome();
std::filesystem::path dataHome();
// $XDG_RUNTIME_DIR, or empty when unset.
std::filesystem::path runtimeDir();
// The user's Desktop folder ($XDG_DESKTOP_DIR or user-dirs.dirs), empty when none is known.
std::filesystem::path desktopDir();

}  // namespace pictova::xdg
