#include "foundation/XdgPaths.h"

#include <glib.h>

#include <cstdlib>

namespace pictova::xdg {
namespace {

std::filesystem::path fromEnv(const char* name, const std::filesystem::path& fallback) {
  const char* value = std::getenv(name);
  if (value && *value && value[0] == '/') return value;
  return fallback;
}

}  // namespace

std::filesystem::path home() {
  const char* value = std::getenv("HOME");
  if (value && *value) return value;
  return g_get_home_dir();
}

std::filesystem::path configHome() { return fromEnv("XDG_CONFIG_HOME", home() / ".config"); }
std::filesystem::path cacheHome() { return fromEnv("XDG_CACHE_HOME", home() / ".cache"); }
std::filesystem::path dataHome() { return fromEnv("XDG_DATA_HOME", home() / ".local" / "share"); }
std::filesystem::path runtimeDir() { return fromEnv("XDG_RUNTIME_DIR", {}); }

std::filesystem::path desktopDir() {
  // GLib caches user-dirs.dirs for the life of the process, so read the variable first to let a
  // test (or a changed environment) decide.
  if (const char* value = std::getenv("XDG_DESKTOP_DIR"); value && value[0] == '/') return value;
  const char* dir = g_get_user_special_dir(G_USER_DIRECTORY_DESKTOP);
  if (!dir) return {};
  std::filesystem::path path(dir);
  // GLib answers $HOME itself when no Desktop folder is configured.
  if (path == home()) return {};
  return path;
}

}  // namespace pictova::xdg
