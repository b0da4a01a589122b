#pragma once

#include <filesystem>
#include <set>
#include <vector>

namespace pictova {

// The smart-wrap files an editor owns: they are deleted once no input, output or history entry
// needs them, and all of them when the editor goes away. Main thread.
class EditorInputArtifacts {
 public:
  EditorInputArtifacts() = default;
  ~EditorInputArtifacts() { deleteAll(); }
  EditorInputArtifacts(const EditorInputArtifacts&) = delete;
  EditorInputArtifacts& operator=(const EditorInputArtifacts&) = delete;

  // The editor takes over the file.
  void adopt(const std::filesystem::path& file) { files_.insert(file); }
  // Another owner took the file: forgotten, left on disk.
  void release(const std::filesystem::path& file) { files_.erase(file); }
  // The file is no longer wanted: forgotten and deleted.
  void discard(const std::filesystem::path& file);
  // Deletes every owned file that is not in keep.
  void prune(const std::vector<std::filesystem::path>& keep);
  void deleteAll();

  const std::set<std::filesystem::path>& files() const { return files_; }

 private:
  std::set<std::filesystem::path> files_;
};

}  // namespace pictova
