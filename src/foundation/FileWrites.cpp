/*
 * Low-level helpers for writing a file in steps: one creates a uniquely named file in the target's
 * folder, the other pushes a whole buffer through a descriptor.
 */
#include "foundation/FileWrites.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "foundation/Uuid.h"

namespace pictova {

bool writeAllBytes(int fd, const void* data, std::size_t size) {
  const auto* bytes = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t written = ::write(fd, bytes, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // A short write is not an error: the loop carries on after the bytes already taken.
    bytes += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

int createFileBeside(const std::filesystem::path& target, std::filesystem::path* created) {
  for (int attempt = 0; attempt < 8; ++attempt) {
    const std::string random = Uuid::generate().string().substr(0, 8);
    const auto candidate = target.parent_path() / ("." + target.filename().string() + "." + random + ".part");
    const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0) {
      *created = candidate;
      return fd;
    }
    // Only a name clash is worth another random name; other errors would just repeat.
    if (errno != EEXIST) return -1;
  }
  // Set again, as the destructors that run after the last open may have changed errno.
  errno = EEXIST;
  return -1;
}

}  // namespace pictova
