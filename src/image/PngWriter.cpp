/*
 * Encodes captures as PNG, in memory or to a file, and picks their DPI and file path.
 */
#include "image/PngWriter.h"

#include <cmath>
#include <span>

#include "foundation/FileNames.h"
#include "foundation/PrivateFolder.h"
#include "image/CapturePngEncoder.h"

namespace pictova {

int captureDPI(double scale) {
  const double dpi = std::round(72.0 * scale);
  if (!(dpi >= 72)) return 72;  // also catches NaN
  // Clamped before the cast, because converting infinity or a huge double to int is undefined. A
  // scale of 1.5 gives 108.
  if (dpi > 1e6) return 1000000;
  return static_cast<int>(dpi);
}

std::vector<std::uint8_t> encodeCapturePNG(const PixelBuffer& image, double scale) {
  if (image.empty()) return {};
  CapturePngEncoder encoder;
  const auto bytes = encoder.encode(image, scale);
  return {bytes.begin(), bytes.end()};
}

bool writePNG(const PixelBuffer& image, double scale, const std::filesystem::path& file, std::string* error) {
  if (file.empty()) {
    if (error) *error = "no file to write to";
    return false;
  }
  CapturePngEncoder encoder;
  // An empty span stands for an empty image as well as a failed compression; the message below
  // tells them apart.
  const auto bytes = image.empty() ? std::span<const std::uint8_t>() : encoder.encode(image, scale);
  if (bytes.empty()) {
    if (error) *error = image.empty() ? "the image is empty" : "PNG compression failed";
    return false;
  }
  return writeCapturePngFile(file, bytes, error);
}

std::filesystem::path newCaptureFilePath() {
  const std::filesystem::path folder = PrivateFolder::path();
  // Joining a name to an empty folder would give a path relative to the working directory.
  if (folder.empty()) return {};
  return folder / makeCaptureFileName();
}

}  // namespace pictova
