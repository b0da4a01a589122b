#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/WeakGuard.h"

namespace pictova {

class AlertPresenter;
class ImageFileOpener;

// What the desktop hands over to the running program: files opened with it ("Open With" in a
// file manager, a command line naming files) and pictova:// addresses (the share helper). A file
// that cannot be opened is reported in an "Error" alert; an address that names no readable local
// file is logged and otherwise ignored. Main thread only.
class SystemHandOff {
 public:
  SystemHandOff(ImageFileOpener& opener, AlertPresenter& alerts);
  ~SystemHandOff();
  SystemHandOff(const SystemHandOff&) = delete;
  SystemHandOff& operator=(const SystemHandOff&) = delete;

  // Each argument is a pictova:// address, a file URL or a path (a relative one from `folder`).
  void openArguments(const std::vector<std::string>& arguments, const std::filesystem::path& folder);
  void openFiles(const std::vector<std::filesystem::path>& files);
  void openURL(std::string_view url);

 private:
  void reportFailure(const std::string& what, const std::string& message);

  ImageFileOpener& opener_;
  AlertPresenter& alerts_;
  WeakGuard guard_;  // last: invalidated first
};

}  // namespace pictova
