#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "image/PixelBuffer.h"

namespace pictova {

// Writes a capture PNG as fast as possible (it sits between the user's click and the editor)
// with its DPI in pHYs: round(72 x scale), never below 72. The file is created with mode 0600.
// Returns false and fills error when it cannot be written.
bool writePNG(const PixelBuffer& image, double scale, const std::filesystem::path& file, std::string* error = nullptr);

// A new capture file path in the private folder: "Pictova-<date and time>-<UUID>.png".
// Empty when there is no private folder.
std::filesystem::path newCaptureFilePath();

// The bytes writePNG puts in the file: each row with the Up filter, compressed by libdeflate at
// its fastest level; RGB when every pixel is opaque, RGBA otherwise. Empty when the image is
// empty or compression fails.
std::vector<std::uint8_t> encodeCapturePNG(const PixelBuffer& image, double scale);

// round(72 x scale), halves away from zero, at least 72.
int captureDPI(double scale);

}  // namespace pictova
