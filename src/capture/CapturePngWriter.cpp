/*
 * Writes captured pixels to a new PNG file and returns its description. Both overloads only supply
 * an encode step; writeCapture does the shared work around it: the path, the error log, the trace
 * event and the timing. An encode step returns true once the file is written, and fills in error
 * when it returns false.
 */
#include "capture/CapturePngWriter.h"

#include <chrono>

#include "foundation/Log.h"
#include "image/PngWriter.h"

namespace pictova {

namespace {

template <typename Encode>
std::optional<CapturedImage> writeCapture(int width, int height, double scale, const Rect& rectInDisplaySpace,
                                          const CaptureContext& context, Encode encode) {
  // The measured time covers creating the path and writing the file as well as compressing.
  const auto started = std::chrono::steady_clock::now();
  const auto path = newCaptureFilePath();
  if (path.empty()) {
    PLOG_ERROR("unable to create PNG destination");
    return std::nullopt;
  }
  std::string error;
  if (!encode(path, error)) {
    PLOG_ERROR("unable to finalize PNG destination: {}", error);
    return std::nullopt;
  }
  // Recorded only after the encode step succeeded; a capture may come without a trace.
  if (context.trace) context.trace->recordEvent("pngEncodingCompleted");
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - started;
  PLOG_DEBUG("PNG encode elapsed: {:.3f}s", elapsed.count());
  return CapturedImage{path, width, height, scale, rectInDisplaySpace};
}

}  // namespace

std::optional<CapturedImage> writeCapturePNG(const PixelBuffer& image, double scale, const Rect& rectInDisplaySpace,
                                             const CaptureContext& context) {
  // Capturing by reference is sound because writeCapture runs the lambda before it returns.
  return writeCapture(image.width(), image.height(), scale, rectInDisplaySpace, context,
                      [&](const std::filesystem::path& path, std::string& error) {
                        return writePNG(image, scale, path, &error);
                      });
}

std::optional<CapturedImage> writeCapturePNG(CapturePngEncoder& encoder, const BGRXPixels& pixels, double scale,
                                             const Rect& rectInDisplaySpace, const CaptureContext& context) {
  return writeCapture(pixels.width, pixels.height, scale, rectInDisplaySpace, context,
                      [&](const std::filesystem::path& path, std::string& error) {
                        const auto bytes = encoder.encode(pixels, scale);
                        // Empty output means the encoder failed, and the message is set here
                        // because encode has no error argument.
                        if (bytes.empty()) {
                          error = "PNG compression failed";
                          return false;
                        }
                        return writeCapturePngFile(path, bytes, &error);
                      });
}

}  // namespace pictova
