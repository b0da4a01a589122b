#include "capture/CapturePngWriter.h"

#include <chrono>

#include "foundation/Log.h"
#include "image/PngWriter.h"

namespace pictova {

std::optional<CapturedImage> writeCapturePNG(const PixelBuffer& image, double scale, const Rect& rectInDisplaySpace,
                                             const CaptureContext& context) {
  const auto started = std::chrono::steady_clock::now();
  const auto path = newCaptureFilePath();
  if (path.empty()) {
    PLOG_ERROR("unable to create PNG destination");
    return std::nullopt;
  }
  std::string error;
  if (!writePNG(image, scale, path, &error)) {
    PLOG_ERROR("unable to finalize PNG destination: {}", error);
    return std::nullopt;
  }
  if (context.trace) context.trace->recordEvent("pngEncodingCompleted");
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - started;
  PLOG_DEBUG("PNG encode elapsed: {:.3f}s", elapsed.count());
  return CapturedImage{path, image.width(), image.height(), scale, rectInDisplaySpace};
}

}  // namespace pictova
