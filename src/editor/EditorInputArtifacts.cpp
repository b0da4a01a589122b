/*
 * Keeps a set of file paths in step with the disk, so that discarding or pruning a path also
 * removes its file.
 */
#include "editor/EditorInputArtifacts.h"

#include <system_error>

namespace pictova {

namespace {
void removeQuietly(const std::filesystem::path& file) {
  // With an error code, a removal that fails does not throw.
  std::error_code ignored;
  std::filesystem::remove(file, ignored);
}
}  // namespace

void EditorInputArtifacts::discard(const std::filesystem::path& file) {
  files_.erase(file);
  removeQuietly(file);
}

void EditorInputArtifacts::prune(const std::vector<std::filesystem::path>& keep) {
  const std::set<std::filesystem::path> kept(keep.begin(), keep.end());
  for (auto it = files_.begin(); it != files_.end();) {
    if (kept.contains(*it)) {
      ++it;
      continue;
    }
    removeQuietly(*it);
    // Erasing invalidates the iterator, so the loop goes on from the one returned.
    it = files_.erase(it);
  }
}

void EditorInputArtifacts::deleteAll() {
  for (const auto& file : files_) removeQuietly(file);
  files_.clear();
}

}  // namespace pictova
