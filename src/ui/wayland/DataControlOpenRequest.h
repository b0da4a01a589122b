#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "editor/Clipboard.h"
#include "foundation/WeakGuard.h"

namespace pictova {

class DataControlDevice;
class MainQueue;

// One read of a Wayland clipboard for opening, step by step on the main loop: the offered
// types; a copied file list (text/uri-list, else a file manager's copied files), whose first
// local file of an image type wins; else the image itself, as PNG when offered so, else in
// another type gdk-pixbuf reads. Each transfer has a size cap and a deadline. Frees itself when
// done; uses the device and answers only while `alive` lives.
class DataControlOpenRequest {
 public:
  static constexpr double kStallSeconds = 5.0;
  static constexpr std::size_t kMaxFileListBytes = std::size_t{1} << 20;

  static void start(DataControlDevice& device, MainQueue& queue, WeakGuard::Token alive,
                    OnceCallback<ClipboardOpenContent> completion);

 private:
  DataControlOpenRequest(DataControlDevice& device, MainQueue& queue, WeakGuard::Token alive,
                         OnceCallback<ClipboardOpenContent> completion);

  static void onFileInfo(void* file, void* result, void* self);

  void begin();
  void readFileList(const std::string& type);
  void takeFiles(const std::vector<std::string>& uris);
  void checkNextFile();
  void requestImage();
  void finish(ClipboardOpenContent content);

  DataControlDevice& device_;
  MainQueue& queue_;
  WeakGuard::Token alive_;
  OnceCallback<ClipboardOpenContent> completion_;
  std::vector<std::string> types_;
  std::vector<std::string> files_;
  std::size_t nextFile_ = 0;
};

}  // namespace pictova
