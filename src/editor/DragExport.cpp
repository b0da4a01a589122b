#include "editor/DragExport.h"

namespace pictova::DragExport {

bool compressionRequested(bool compressionSetting, bool optionKeyAlone) { return compressionSetting != optionKeyAlone; }

std::string dragFileName(std::string exportFileName, bool compression) {
  if (!compression) return exportFileName;
  for (std::size_t at = exportFileName.find("png"); at != std::string::npos; at = exportFileName.find("png", at + 3)) {
    exportFileName.replace(at, 3, "jpg");
  }
  return exportFileName;
}

}  // namespace pictova::DragExport
