#pragma once

#include <filesystem>
#include <memory>

#include "ui/GObjectPtr.h"

typedef struct _GCancellable GCancellable;

namespace pictova {

// Shows a folder in the desktop's file manager: created first when missing, then handed to the
// file manager over the session bus (org.freedesktop.FileManager1.ShowFolders), or, where no
// file manager answers there, opened with the desktop's default application for folders. Main
// thread only; an answer that arrives after this object is gone is dropped.
class FolderRevealer {
 public:
  FolderRevealer();
  ~FolderRevealer();
  FolderRevealer(const FolderRevealer&) = delete;
  FolderRevealer& operator=(const FolderRevealer&) = delete;

  // False when the folder could not be made (logged); the file manager's answer comes later.
  bool reveal(const std::filesystem::path& folder);

 private:
  static void onShown(void* source, void* result, void* data);

  GObjectPtr<GCancellable> cancellable_;
};

}  // namespace pictova
