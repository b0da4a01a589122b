#include "app/OutputFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "foundation/Uuid.h"

namespace pictova {
namespace {

bool writeAll(int fd, const std::uint8_t* data, std::size_t size) {
  while (size > 0) {
    const ssize_t written = ::write(fd, data, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

int createBeside(const std::filesystem::path& target, std::filesystem::path* created) {
  for (int attempt = 0; attempt < 8; ++attempt) {
    const std::string random = Uuid::generate().string().substr(0, 8);
    const auto candidate = target.parent_path() / ("." + target.filename().string() + "." + random + ".part");
    const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0) {
      *created = candidate;
      return fd;
    }
    if (errno != EEXIST) return -1;
  }
  errno = EEXIST;
  return -1;
}

}  // namespace

bool writeOutputFile(const std::filesystem::path& target, const std::vector<std::uint8_t>& bytes, std::string* error) {
  std::filesystem::path temporary;
  const int fd = createBeside(target, &temporary);
  if (fd < 0) {
    *error = "cannot write " + target.string() + ": " + std::strerror(errno);
    return false;
  }
  std::string failure;
  if (!writeAll(fd, bytes.data(), bytes.size()) || ::fsync(fd) != 0) failure = std::strerror(errno);
  if (::close(fd) != 0 && failure.empty()) failure = std::strerror(errno);
  if (failure.empty() && ::rename(temporary.c_str(), target.c_str()) != 0) failure = std::strerror(errno);
  if (!failure.empty()) {
    ::unlink(temporary.c_str());
    *error = "cannot write " + target.string() + ": " + failure;
    return false;
  }
  return true;
}

bool writeToDescriptor(int fd, const std::vector<std::uint8_t>& bytes, std::string* error) {
  if (!writeAll(fd, bytes.data(), bytes.size())) {
    *error = std::string("cannot write to standard output: ") + std::strerror(errno);
    return false;
  }
  return true;
}

}  // namespace pictova
