#include "foundation/PrivateFolder.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>

#include "foundation/Log.h"
#include "foundation/Uuid.h"
#include "foundation/XdgPaths.h"

namespace pictova {
namespace {

constexpr std::string_view kLockSuffix = ".lock";

// This process's folder.
struct Folder {
  std::filesystem::path path;  // empty when none could be made
  std::filesystem::path lockFile;
  int lockFd = -1;  // held while the folder is ours; none for a temporary folder
};

std::mutex gMutex;
std::optional<Folder> gFolder;

std::string quotedPath(const std::filesystem::path& path) { return log::quoted(path.string()); }

// True when path is a real folder (not a link) owned by us and closed to everyone else.
bool isPrivateDirectory(const std::filesystem::path& path) {
  struct stat info {};
  if (lstat(path.c_str(), &info) != 0) return false;
  return S_ISDIR(info.st_mode) && info.st_uid == getuid() && (info.st_mode & 077) == 0;
}

// True when fd is still the file at path (no one removed or replaced it).
bool isFileAt(int fd, const std::filesystem::path& path) {
  struct stat opened {};
  struct stat named {};
  return fstat(fd, &opened) == 0 && lstat(path.c_str(), &named) == 0 && opened.st_dev == named.st_dev &&
         opened.st_ino == named.st_ino;
}

// $XDG_RUNTIME_DIR/pictova, the parent of every process's folder; empty when it cannot be used.
std::filesystem::path runtimeParent() {
  const auto runtime = xdg::runtimeDir();
  if (runtime.empty() || !isPrivateDirectory(runtime)) return {};
  const auto parent = runtime / "pictova";
  if (mkdir(parent.c_str(), 0700) != 0 && errno != EEXIST) {
    PLOG_WARNING("Cannot create {}: {}", quotedPath(parent), std::strerror(errno));
    return {};
  }
  if (!isPrivateDirectory(parent)) {
    PLOG_WARNING("{} is not a private folder; using a new temporary one", quotedPath(parent));
    return {};
  }
  return parent;
}

// A new folder in parent, named after this process, with its lock beside it, taken. The lock is
// made and taken before the folder exists, so no one ever sees the folder unlocked.
std::optional<Folder> makeLockedFolder(const std::filesystem::path& parent) {
  for (int attempt = 0; attempt < 8; ++attempt) {
    const std::string name = std::to_string(getpid()) + "-" + Uuid::generate().string().substr(0, 8);
    Folder folder{parent / name, parent / (name + std::string(kLockSuffix)), -1};
    folder.lockFd = open(folder.lockFile.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (folder.lockFd < 0) {
      if (errno == EEXIST) continue;
      PLOG_WARNING("Cannot create {}: {}", quotedPath(folder.lockFile), std::strerror(errno));
      return std::nullopt;
    }
    // A clean-up may have taken the new lock for a stale one and removed it meanwhile.
    const bool locked = flock(folder.lockFd, LOCK_EX | LOCK_NB) == 0 && isFileAt(folder.lockFd, folder.lockFile);
    if (locked && mkdir(folder.path.c_str(), 0700) == 0) return folder;
    if (locked) unlink(folder.lockFile.c_str());
    close(folder.lockFd);
  }
  PLOG_WARNING("Cannot make a folder of this process in {}", quotedPath(parent));
  return std::nullopt;
}

Folder makeFolder() {
  if (const auto parent = runtimeParent(); !parent.empty()) {
    if (auto folder = makeLockedFolder(parent)) return *folder;
  }
  std::error_code ec;
  auto base = std::filesystem::temp_directory_path(ec);
  if (ec) base = "/tmp";
  std::string pattern = (base / "pictova-XXXXXX").string();
  if (!mkdtemp(pattern.data())) {
    PLOG_ERROR("Cannot create a private temporary folder: {}", std::strerror(errno));
    return {};
  }
  return {pattern, {}, -1};
}

// Removes target (when given) and its lock when the lock is free: its process is gone.
void removeIfUnlocked(const std::filesystem::path& lockFile, const std::filesystem::path& target) {
  const int fd = open(lockFile.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return;
  if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
    if (!target.empty()) {
      std::error_code ec;
      std::filesystem::remove_all(target, ec);
      if (ec) {
        PLOG_WARNING("Cannot remove {}: {}", quotedPath(target), ec.message());
      } else {
        PLOG_INFO("Removed {}, left by a process that has ended", quotedPath(target));
      }
    }
    unlink(lockFile.c_str());
  }
  close(fd);
}

}  // namespace

std::filesystem::path PrivateFolder::path() {
  std::lock_guard lock(gMutex);
  if (gFolder && !gFolder->path.empty() && !std::filesystem::exists(gFolder->path)) {
    // Removed under us: start a new one.
    if (gFolder->lockFd >= 0) close(gFolder->lockFd);
    gFolder.reset();
  }
  if (!gFolder) gFolder = makeFolder();
  return gFolder->path;
}

std::filesystem::path PrivateFolder::subfolder(const std::string& name) {
  const auto folder = path();
  if (folder.empty()) return {};
  const auto sub = folder / name;
  if (mkdir(sub.c_str(), 0700) != 0 && errno != EEXIST) {
    PLOG_ERROR("Cannot create {}: {}", quotedPath(sub), std::strerror(errno));
    return {};
  }
  return sub;
}

void PrivateFolder::release() {
  std::lock_guard lock(gMutex);
  if (!gFolder) return;
  if (!gFolder->path.empty()) {
    std::error_code ec;
    std::filesystem::remove_all(gFolder->path, ec);
    if (ec) PLOG_WARNING("Cannot remove {}: {}", quotedPath(gFolder->path), ec.message());
  }
  if (gFolder->lockFd >= 0) {
    unlink(gFolder->lockFile.c_str());
    close(gFolder->lockFd);
  }
  gFolder.reset();
}

void PrivateFolder::removeStale() {
  const auto parent = runtimeParent();
  if (parent.empty()) return;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(parent, ec)) {
    const std::string name = entry.path().filename().string();
    const bool isLock = name.size() > kLockSuffix.size() && name.ends_with(kLockSuffix);
    if (!isLock) {
      // A process's folder (or a leftover of an older layout), whose lock tells whether its
      // process still runs.
      removeIfUnlocked(entry.path().string() + std::string(kLockSuffix), entry.path());
    } else if (std::error_code missing;
               !std::filesystem::exists(std::filesystem::symlink_status(
                   parent / name.substr(0, name.size() - kLockSuffix.size()), missing))) {
      // A lock without its folder, from a process that ended while making it.
      removeIfUnlocked(entry.path(), {});
    }
  }
}

void PrivateFolder::resetForTesting() {
  std::lock_guard lock(gMutex);
  if (gFolder && gFolder->lockFd >= 0) close(gFolder->lockFd);
  gFolder.reset();
}

}  // namespace pictova
