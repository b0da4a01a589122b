#pragma once

#include <filesystem>

namespace pictova {

// The folder for temporary captures, reopen artifacts and caches: screenshots can hold secrets,
// so it is private to the user (mode 0700) and its files are made with mode 0600.
// It is $XDG_RUNTIME_DIR/pictova, or a folder made with mkdtemp in the temporary folder when
// there is no usable runtime folder. Thread-safe.
class PrivateFolder {
 public:
  // The folder, created on first use. Empty when no private folder can be made (logged).
  static std::filesystem::path path();
  // Removes everything inside the folder (done at launch and at quit).
  static void empty();
  // Empties the folder at quit, and removes it when it was a temporary folder of this process
  // (no runtime folder), so such folders do not pile up in /tmp.
  static void release();
  // A sub-folder, created with mode 0700 when missing.
  static std::filesystem::path subfolder(const std::string& name);

  // For tests: forget the resolved folder so the next call resolves it again.
  static void resetForTesting();
};

}  // namespace pictova
