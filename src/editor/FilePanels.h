#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "foundation/OnceCallback.h"

namespace pictova {

struct SavePanelRequest {
  std::string title;
  std::string suggestedName;
  std::optional<std::filesystem::path> startingFolder;
};

struct FolderPanelRequest {
  std::string title;
  bool canCreateFolders = true;
  std::optional<std::filesystem::path> startingFolder;
};

struct OpenPanelRequest {
  std::string title;
  bool allowsMultipleSelection = true;
  bool imagesOnly = true;  // offer only files the image decoders read
};

// The desktop's file choosers. Main thread only. Each completion runs once: with the choice, or
// with nothing when the user cancelled or the panels object went away. Whether a chosen save
// path may overwrite a file is the caller's question; the panel does not ask.
class FilePanels {
 public:
  virtual ~FilePanels() = default;
  virtual void runSavePanel(const SavePanelRequest& request,
                            OnceCallback<std::optional<std::filesystem::path>> completion) = 0;
  virtual void runFolderPanel(const FolderPanelRequest& request,
                              OnceCallback<std::optional<std::filesystem::path>> completion) = 0;
  virtual void runOpenPanel(const OpenPanelRequest& request,
                            OnceCallback<std::vector<std::filesystem::path>> completion) = 0;
};

}  // namespace pictova
