#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "editor/EditorImage.h"
#include "editor/SerialTaskQueue.h"

namespace pictova {

class MainQueue;
class SettingsStore;

// The archive of finished screenshots: the "Output" folder inside the archive folder
// ("settings.screenshot-path"). One per program, shared by every editor. Writes run one after
// another on a thread of their own, so that a later archive of a name always wins over an
// earlier one; quitting finishes the writes already asked for.
class ScreenshotArchive {
 public:
  // The written file, or none; on the main queue. The caller guards it when it may be gone.
  using Completion = std::function<void(std::optional<std::filesystem::path>)>;
  using EncodedPNG = std::shared_ptr<const std::vector<std::uint8_t>>;

  ScreenshotArchive(const SettingsStore& settings, MainQueue& mainQueue);
  ~ScreenshotArchive();
  ScreenshotArchive(const ScreenshotArchive&) = delete;
  ScreenshotArchive& operator=(const ScreenshotArchive&) = delete;

  // Writes the image as PNG under the name's last component, atomically, creating the folder
  // when missing (a failure there is logged and the write still tried). An existing file is
  // replaced when `override` is set, else kept. `png`, when given, is the image's PNG encoding.
  // An image without a PNG encoding is skipped. Main thread.
  void saveToArchives(EditorImage image, const std::string& fileName, bool override, Completion completion = {},
                      EncodedPNG png = nullptr);

  // "settings.screenshot-path" + "Output"
  static std::filesystem::path outputFolder(const SettingsStore& settings);

 private:
  const SettingsStore& settings_;
  MainQueue& mainQueue_;
  SerialTaskQueue writer_;
};

}  // namespace pictova
