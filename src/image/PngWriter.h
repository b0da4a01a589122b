#pragma once

#include <filesystem>
#include <string>

#include "image/PixelBuffer.h"

namespace pictova {

// Writes a capture PNG as fast as possible (it sits between the user's click and the editor)
// with its DPI in pHYs: round(72 x scale), never below 72. The file is created with mode 0600.
// Returns false and fills error when it cannot be written.
bool writePNG(const PixelBuffer& image, double scale, const std::filesystem::path& file, std::string* error = nullptr);

// A new capture file path in the private folder: "Pictova-<date and time>-<UUID>.png".
std::filesystem::path newCaptureFilePath();

}  // namespace pictova
