/*
 * Writes finished output either to a file, by way of a temporary that is renamed into place, or
 * straight to an open descriptor. Both ways report failure as false with a message made from
 * errno.
 */
#include "app/OutputFile.h"
#include "foundation/FileWrites.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "foundation/Uuid.h"

namespace pictova {
namespace {

}  // namespace

bool writeOutputFile(const std::filesystem::path& target, const std::vector<std::uint8_t>& bytes, std::string* error) {
  std::filesystem::path temporary;
  // rename works only within one file system, which is why the temporary is made beside the
  // target.
  const int fd = createFileBeside(target, &temporary);
  if (fd < 0) {
    *error = "cannot write " + target.string() + ": " + std::strerror(errno);
    return false;
  }
  std::string failure;
  // The flush comes before the rename, so the target name is not given to data that is still
  // unwritten.
  if (!writeAllBytes(fd, bytes.data(), bytes.size()) || ::fsync(fd) != 0) failure = std::strerror(errno);
  // The descriptor is closed even after a failure, and the first failure keeps its message.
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
  if (!writeAllBytes(fd, bytes.data(), bytes.size())) {
    *error = std::string("cannot write to standard output: ") + std::strerror(errno);
    return false;
  }
  return true;
}

}  // namespace pictova
