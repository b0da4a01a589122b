#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "image/EdgeInsets.h"
#include "image/FrameAnalysis.h"
#include "image/ImageDecoder.h"

namespace pictova {

class WorkerPool;

// A decoded capture with what the editor needs to know about it. Made off the main thread,
// consumed once on it.
struct PreparedCaptureImage {
  std::shared_ptr<const DecodedImage> image;
  // The file's bytes, so later steps can reuse the PNG instead of encoding it again. Absent when
  // the file could not be read a second time.
  std::optional<std::shared_ptr<const std::vector<std::uint8_t>>> originalPNGData;
  double scale = 1;
  std::string borderColor = "#ffffff";  // #RRGGBBAA, or #ffffff when not analysed
  bool hasPrimaryBorder = false;
  EdgeInsets edgeInsets;
  bool isWindowCapture = false;
};

// Decodes the file and analyses it, on the calling thread. No value when the file is not an
// image we can decode (the reason is logged).
std::optional<PreparedCaptureImage> prepareCaptureImageNow(const std::filesystem::path& file);

// The same on a worker; the completion runs on the main queue, exactly once.
void prepareCaptureImage(WorkerPool& workers, const std::filesystem::path& file,
                         std::function<void(std::optional<PreparedCaptureImage>)> completion);

}  // namespace pictova
