#pragma once

#include <string>

namespace pictova::DragExport {

// Whether a drag (or export) writes JPEG: the "settings.image-compression" setting, flipped
// while the Option key (Alt here) is held alone.
bool compressionRequested(bool compressionSetting, bool optionKeyAlone);

// The dragged file's name: the export file name, with every "png" turned into "jpg" when
// compressed.
std::string dragFileName(std::string exportFileName, bool compression);

}  // namespace pictova::DragExport
