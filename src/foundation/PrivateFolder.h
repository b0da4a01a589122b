#pragma once

#include <filesystem>
#include <string>

namespace pictova {

// The folder of this process for temporary captures, reopen artifacts and caches. Screenshots
// can hold secrets, so it is private to the user (mode 0700) and its files are made with mode
// 0600. Each process of ours has its own folder, so that none can delete another's files:
// $XDG_RUNTIME_DIR/pictova/<pid>-<random>, held by a lock (flock) on "<pid>-<random>.lock" beside
// it for as long as the process lives. Without a usable runtime folder it is a folder made with
// mkdtemp in the temporary folder. Thread-safe.
class PrivateFolder {
 public:
  // This process's folder, created on first use. Empty when no private folder can be made (logged).
  static std::filesystem::path path();
  // A sub-folder of it, created with mode 0700 when missing.
  static std::filesystem::path subfolder(const std::string& name);
  // Removes this process's folder with everything in it (done at quit); the next path() makes a
  // new one.
  static void release();
  // Removes the folders of processes that are gone, found by their locks being free (done at
  // launch). Folders of running processes are left alone.
  static void removeStale();

  // For tests: forget this process's folder (and let go of its lock) without removing it, as if
  // the process had ended.
  static void resetForTesting();
};

}  // namespace pictova
