/*
 * Chooses the PNG bytes for a clipboard image, encoding its pixels only when no finished PNG is
 * given.
 */
#include "editor/Clipboard.h"

#include "foundation/Log.h"
#include "image/ImageEncoders.h"

namespace pictova {

std::shared_ptr<const std::vector<std::uint8_t>> clipboardPNG(const ClipboardImage& image) {
  // An empty vector counts as missing; otherwise the caller shares the same bytes, uncopied.
  if (image.png && !image.png->empty()) return image.png;
  if (!image.pixels || image.pixels->empty()) {
    PLOG_ERROR("no image to put on the clipboard");
    return nullptr;
  }
  auto encoded = encodeInterlacedPNG(*image.pixels);
  if (!encoded) {
    PLOG_ERROR("unable to encode the image for the clipboard");
    return nullptr;
  }
  // Moving avoids a second copy of the encoded bytes.
  return std::make_shared<const std::vector<std::uint8_t>>(std::move(*encoded));
}

}  // namespace pictova
