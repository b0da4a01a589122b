/*
 * Replaces a file so that readers find the old contents or the new, not a mix, and offers an
 * exclusive lock held for an object's lifetime. New contents go to a temporary file beside the
 * target, are flushed, and are then renamed over it.
 */
#include "foundation/AtomicFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace pictova {
namespace {

void setError(std::string* error, const std::string& what) {
  if (error) *error = what + ": " + std::strerror(errno);
}

}  // namespace

bool writeFileAtomically(const std::filesystem::path& path, std::string_view contents, mode_t mode,
                         std::string* error) {
  // Placed in the target's folder because rename cannot cross file systems.
  std::string temp = path.string() + ".XXXXXX";
  const int fd = mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) {
    setError(error, "cannot create " + temp);
    return false;
  }
  auto fail = [&](const std::string& what) {
    // The message is built before close and unlink, which may change errno.
    setError(error, what);
    close(fd);
    unlink(temp.c_str());
    return false;
  };
  // mkostemp creates the file for its owner only; fchmod then sets the mode without the umask.
  if (fchmod(fd, mode) != 0) return fail("cannot set the mode of " + temp);
  const char* data = contents.data();
  std::size_t left = contents.size();
  while (left > 0) {
    const ssize_t written = write(fd, data, left);
    if (written < 0) {
      if (errno == EINTR) continue;
      return fail("cannot write " + temp);
    }
    // A write may be partial: if 6 of 10 bytes went out, the next pass writes the last 4.
    data += written;
    left -= static_cast<std::size_t>(written);
  }
  if (fsync(fd) != 0) return fail("cannot flush " + temp);
  if (close(fd) != 0) {
    setError(error, "cannot close " + temp);
    unlink(temp.c_str());
    return false;
  }
  if (rename(temp.c_str(), path.c_str()) != 0) {
    setError(error, "cannot rename " + temp + " to " + path.string());
    unlink(temp.c_str());
    return false;
  }
  // Make the rename itself durable.
  if (const int dir = open(path.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
    // The new contents are already in place, so the result here does not change the answer.
    fsync(dir);
    close(dir);
  }
  return true;
}

FileLock::FileLock(const std::filesystem::path& lockFile) {
  fd_ = open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd_ < 0) return;
  // Blocks until another holder lets go, and tries again when a signal interrupts the wait.
  while (flock(fd_, LOCK_EX) != 0) {
    if (errno != EINTR) {
      close(fd_);
      fd_ = -1;
      return;
    }
  }
}

FileLock::~FileLock() {
  if (fd_ >= 0) {
    flock(fd_, LOCK_UN);
    close(fd_);
  }
}

}  // namespace pictova
