/*
 * Decodes a capture file, measures its scale and border, and bundles both with the file's bytes
 * for the editor. The work is one blocking function; the asynchronous form only runs it on a
 * worker and hands its result on.
 */
#include "image/PreparedCaptureImage.h"

#include <chrono>

#include "foundation/Log.h"
#include "foundation/NumberText.h"
#include "foundation/WorkerPool.h"

namespace pictova {

std::optional<PreparedCaptureImage> prepareCaptureImageNow(const std::filesystem::path& file) {
  const auto start = std::chrono::steady_clock::now();
  std::vector<std::uint8_t> bytes;
  DecodeResult decoded = decodeImageFile(file, &bytes);
  if (!decoded) {
    PLOG_ERROR("cannot decode capture {} ({}): {}", file.string(), decodeErrorName(decoded.error), decoded.message);
    return std::nullopt;
  }
  PreparedCaptureImage prepared;
  auto image = std::make_shared<DecodedImage>(std::move(*decoded.image));
  // Pixels per point: 2880 pixels over 1440 points give 2. The floor of 1.0 keeps a zero point
  // width from dividing by zero.
  prepared.scale = image->pixels.width() / std::max(image->pointWidth, 1.0);
  const BorderAnalysis analysis = getBorderColor(*image);
  prepared.borderColor = analysis.borderColor;
  prepared.hasPrimaryBorder = analysis.hasPrimaryBorder;
  prepared.edgeInsets = analysis.edgeInsets;
  prepared.isWindowCapture = analysis.isWindowCapture;
  // Moved last, since the scale and the border analysis above still read the image.
  prepared.image = std::move(image);
  PLOG_DEBUG("editor image preparation elapsed: {}",
             formatElapsed(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count()));
  // The bytes were read once for decoding; they are the file's bytes.
  if (!bytes.empty()) {
    prepared.originalPNGData = std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes));
  }
  return prepared;
}

void prepareCaptureImage(WorkerPool& workers, const std::filesystem::path& file,
                         std::function<void(std::optional<PreparedCaptureImage>)> completion) {
  // The path is captured by value, because the caller's reference may be gone when the worker
  // starts.
  workers.submit([file] { return prepareCaptureImageNow(file); },
                 [completion = std::move(completion)](std::optional<PreparedCaptureImage> result) mutable {
                   completion(std::move(result));
                 });
}

}  // namespace pictova
