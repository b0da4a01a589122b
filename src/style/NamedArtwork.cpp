/*
 * Finds the artwork files on disk and hands them out as base64. The resource folder is chosen once
 * per process and the paths are built from it; encoded images are kept in a cache behind a mutex.
 */
#include "style/NamedArtwork.h"

#include "pictova/BuildPaths.h"

#include <glib.h>
#include <unistd.h>

#include <array>
#include <map>
#include <memory>
#include <mutex>
#include <system_error>

#include "foundation/Log.h"
#include "image/ImageDecoder.h"

namespace pictova {
namespace {

constexpr std::array<std::string_view, 9> kNames = {"love", "rain", "sky", "charm", "flower", "rose",
                                                    "morning", "bright", "nice"};

// Gives an empty path when the link cannot be read, which makes resourceDirectory use the source
// tree.
std::filesystem::path executableDirectory() {
  std::error_code ec;
  const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::filesystem::path() : exe.parent_path();
}

}  // namespace

bool NamedArtwork::isArtworkName(std::string_view name) {
  for (auto known : kNames)
    if (known == name) return true;
  return false;
}

std::filesystem::path NamedArtwork::resourceDirectory() {
  static const std::filesystem::path directory = [] {
    const auto exeDir = executableDirectory();
    std::error_code ec;
    if (!exeDir.empty()) {
      const auto installed = exeDir.parent_path() / "share" / "pictova";
      // A program at /usr/bin/pictova looks in /usr/share/pictova. Testing for the backgrounds
      // folder, not just its parent, skips an incomplete installation.
      if (std::filesystem::is_directory(installed / "backgrounds", ec)) return installed;
    }
    return std::filesystem::path(PICTOVA_SOURCE_RESOURCES);
  }();
  return directory;
}

std::filesystem::path NamedArtwork::imageFile(std::string_view name) {
  return resourceDirectory() / "backgrounds" / (std::string(name) + ".jpg");
}

std::filesystem::path NamedArtwork::thumbnailFile(std::string_view name, int scale) {
  return resourceDirectory() / "backgrounds" / (std::string(name) + (scale > 1 ? "-thumb@2x.png" : "-thumb.png"));
}

std::string NamedArtwork::base64JPEG(std::string_view name) {
  static std::mutex mutex;
  static std::map<std::string, std::string, std::less<>> cache;
  // Checked before a path is built, so other names never reach the disk and the cache holds at
  // most nine entries.
  if (!isArtworkName(name)) return {};
  // Held during the read and encoding too, so threads asking for the same image at once cause a
  // single read.
  std::lock_guard lock(mutex);
  if (auto found = cache.find(name); found != cache.end()) return found->second;

  std::string encoded;
  std::string message;
  DecodeError error{};
  if (auto bytes = readFileBytes(imageFile(name), std::uintmax_t{64} << 20, &error, &message)) {
    std::unique_ptr<gchar, decltype(&g_free)> text(g_base64_encode(bytes->data(), bytes->size()), g_free);
    encoded = text.get();
  } else {
    PLOG_ERROR("background artwork {} unavailable: {}", std::string(name), message);
  }
  // A failure is cached as an empty string as well: it is logged once and not retried until the
  // program restarts.
  cache.emplace(std::string(name), encoded);
  return encoded;
}

}  // namespace pictova
