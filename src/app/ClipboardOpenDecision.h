#pragma once

#include <filesystem>

#include "editor/Clipboard.h"

namespace pictova {

// What opening the clipboard does with what it holds: a copied image file opens as that file;
// else an image on the clipboard opens as an image; else copied files that are no images are
// refused as such; else there is no image at all.
struct ClipboardOpenDecision {
  enum class Kind { openFile, openImage, notAnImage, noImage };

  Kind kind = Kind::noImage;
  std::filesystem::path file;  // openFile: the image file; notAnImage: the first file copied

  static ClipboardOpenDecision decide(const ClipboardOpenContent& content);
};

}  // namespace pictova
