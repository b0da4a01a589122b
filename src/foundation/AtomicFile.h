#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include <sys/types.h>

namespace pictova {

// Writes contents to a new temporary file beside path, flushes it to disk and renames it over
// path, so readers see either the old or the new file, never a part. Returns false and fills
// error on failure; the old file is then left as it was.
bool writeFileAtomically(const std::filesystem::path& path, std::string_view contents, mode_t mode,
                         std::string* error = nullptr);

// Holds an advisory lock (flock) on a lock file for its lifetime; serialises read-modify-write
// cycles between processes.
class FileLock {
 public:
  explicit FileLock(const std::filesystem::path& lockFile);
  ~FileLock();
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  bool locked() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

}  // namespace pictova
