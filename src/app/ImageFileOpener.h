#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "capture/CaptureArtifact.h"
#include "foundation/OnceCallback.h"
#include "foundation/WeakGuard.h"

namespace pictova {

class MainQueue;
class RawBackup;
class WorkerPool;

// Turns an image file the user hands over (or image data, from the clipboard) into a capture of
// its own: on a worker it is read and decoded, written as a private temporary PNG and backed up
// raw; then, on the main thread, it goes to an editor like a capture. What is not an image we can
// read goes nowhere and its reason comes back to the caller.
class ImageFileOpener {
 public:
  using OpenArtifact = std::function<void(const CaptureArtifact&)>;
  // No text when the image went to an editor; otherwise the message for the user.
  using Completion = OnceCallback<std::optional<std::string>>;

  static constexpr const char* NOT_AN_IMAGE = "The file you selected is not an image or have unsupported format.";
  static constexpr const char* UNABLE_TO_OPEN = "Error: Unable to open image.";

  ImageFileOpener(MainQueue& queue, WorkerPool& workers, RawBackup& rawBackup, OpenArtifact openArtifact);
  ~ImageFileOpener();
  ImageFileOpener(const ImageFileOpener&) = delete;
  ImageFileOpener& operator=(const ImageFileOpener&) = delete;

  // file must be absolute. The completion runs on the main thread.
  void openFile(const std::filesystem::path& file, Completion completion);
  // The same for an encoded image held in memory; `label` names it in the log.
  void openImageData(std::vector<std::uint8_t> bytes, std::string label, Completion completion);

 private:
  MainQueue& queue_;
  WorkerPool& workers_;
  RawBackup& rawBackup_;
  OpenArtifact openArtifact_;
  WeakGuard guard_;  // last: invalidated first
};

}  // namespace pictova
