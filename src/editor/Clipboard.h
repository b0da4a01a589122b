#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "editor/EditorImage.h"
#include "foundation/OnceCallback.h"

namespace pictova {

// An image to put on the clipboard. `png` is its PNG encoding, offered as it is; `pixels`, when
// given, serves the other image types without decoding the PNG again. At least one is needed.
struct ClipboardImage {
  std::shared_ptr<const std::vector<std::uint8_t>> png;
  EditorImage pixels;
};

// The PNG to offer for the image: its own, or one encoded from its pixels. None (logged) when it
// has neither or the encoding fails.
std::shared_ptr<const std::vector<std::uint8_t>> clipboardPNG(const ClipboardImage& image);

// An image as found on the clipboard, still encoded in the type it was offered as.
struct ClipboardImageData {
  std::string mimeType;
  std::vector<std::uint8_t> bytes;
};

// What the clipboard holds that can be opened in the editor: a copied image file (its image,
// not its icon, is what the user means), else an image. `copiedFiles` lists every local file
// that was copied, images or not.
struct ClipboardOpenContent {
  std::optional<std::filesystem::path> imageFile;
  std::optional<ClipboardImageData> image;
  std::vector<std::filesystem::path> copiedFiles;
  bool empty() const { return !imageFile && !image; }
};

// The desktop's clipboard. Main thread only.
class Clipboard {
 public:
  virtual ~Clipboard() = default;

  // Replaces the clipboard's content. The content stays available after this object is gone,
  // for as long as the program runs and nobody else takes the clipboard. False when there was
  // nothing to write or the clipboard could not be taken.
  virtual bool writeImage(const ClipboardImage& image) = 0;
  virtual bool writeText(const std::string& text) = 0;

  // Reads what could be opened; the completion runs once, on a later turn of the main loop, with
  // empty content when there is nothing usable. Dropped when this object is destroyed first.
  virtual void readForOpening(OnceCallback<ClipboardOpenContent> completion) = 0;
};

}  // namespace pictova
