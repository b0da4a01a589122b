#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "image/PixelBuffer.h"

namespace pictova::DragExport {

// Whether a drag (or export) writes JPEG: the "settings.image-compression" setting, flipped
// while the Option key (Alt here) is held alone.
bool compressionRequested(bool compressionSetting, bool optionKeyAlone);

// The dragged file's name: the export file name, with every "png" turned into "jpg" when
// compressed.
std::string dragFileName(std::string exportFileName, bool compression);

// The name used when the editor has none: the default export name with the extension "png".
std::string defaultDragFileName();

// Encodes the image (JPEG when compressed, else PNG) and writes it into the folder under the
// name's last component only, with mode 0600. The written file, or none with the reason.
std::optional<std::filesystem::path> writeDragFile(const PixelBuffer& image, const std::string& fileName,
                                                   bool compression, const std::filesystem::path& folder,
                                                   std::string* error);

}  // namespace pictova::DragExport
