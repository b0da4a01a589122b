#include "foundation/PrivateFolder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>

#include "foundation/Log.h"
#include "foundation/XdgPaths.h"

namespace pictova {
namespace {

std::mutex gMutex;
std::optional<std::filesystem::path> gPath;
bool gPathIsTemporary = false;

// True when path is a real folder (not a link) owned by us and closed to everyone else.
bool isPrivateDirectory(const std::filesystem::path& path) {
  struct stat info {};
  if (lstat(path.c_str(), &info) != 0) return false;
  return S_ISDIR(info.st_mode) && info.st_uid == getuid() && (info.st_mode & 077) == 0;
}

std::filesystem::path resolve() {
  gPathIsTemporary = false;
  const auto runtime = xdg::runtimeDir();
  if (!runtime.empty() && isPrivateDirectory(runtime)) {
    const auto folder = runtime / "pictova";
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
      PLOG_WARNING("Cannot create {}: {}", folder.string(), std::strerror(errno));
    } else {
      chmod(folder.c_str(), 0700);
      if (isPrivateDirectory(folder)) return folder;
      PLOG_WARNING("{} is not a private folder; using a new temporary one", folder.string());
    }
  }
  std::error_code ec;
  auto base = std::filesystem::temp_directory_path(ec);
  if (ec) base = "/tmp";
  std::string pattern = (base / "pictova-XXXXXX").string();
  if (!mkdtemp(pattern.data())) {
    PLOG_ERROR("Cannot create a private temporary folder: {}", std::strerror(errno));
    return {};
  }
  gPathIsTemporary = true;
  return pattern;
}

}  // namespace

std::filesystem::path PrivateFolder::path() {
  std::lock_guard lock(gMutex);
  if (!gPath || (!gPath->empty() && !std::filesystem::exists(*gPath))) gPath = resolve();
  return *gPath;
}

void PrivateFolder::empty() {
  const auto folder = path();
  if (folder.empty()) return;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    std::error_code removeError;
    std::filesystem::remove_all(entry.path(), removeError);
    if (removeError) PLOG_WARNING("Cannot remove {}: {}", entry.path().string(), removeError.message());
  }
}

void PrivateFolder::release() {
  empty();
  std::lock_guard lock(gMutex);
  if (gPath && gPathIsTemporary) {
    std::error_code ec;
    std::filesystem::remove_all(*gPath, ec);
    gPath.reset();
  }
}

std::filesystem::path PrivateFolder::subfolder(const std::string& name) {
  const auto folder = path();
  if (folder.empty()) return {};
  const auto sub = folder / name;
  if (mkdir(sub.c_str(), 0700) != 0 && errno != EEXIST) {
    PLOG_ERROR("Cannot create {}: {}", sub.string(), std::strerror(errno));
    return {};
  }
  return sub;
}

void PrivateFolder::resetForTesting() {
  std::lock_guard lock(gMutex);
  gPath.reset();
}

}  // namespace pictova
