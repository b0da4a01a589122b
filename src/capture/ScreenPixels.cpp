/*
 * Holds a block of root-window pixels and hands out parts of it, either as an RGBA copy or in
 * place. Callers ask in root coordinates; both ways clip the request to the held area and subtract
 * its origin to find the first byte. Rows of a part are still a whole block row apart, so the
 * block's stride goes along with the pointer.
 */
#include "capture/ScreenPixels.h"

#include <cstring>

namespace pictova {

ScreenPixels::ScreenPixels(PixelRect area)
    : area_(area), data_(static_cast<std::size_t>(area.width) * static_cast<std::size_t>(area.height) * 4) {}

std::optional<ScreenPixels> ScreenPixels::create(PixelRect area) {
  if (area.isEmpty()) return std::nullopt;
  // Widened before multiplying: 50000 by 50000 is 2.5 billion, more than a 32-bit int holds.
  if (static_cast<std::size_t>(area.width) * static_cast<std::size_t>(area.height) > PixelBuffer::kMaxPixels)
    return std::nullopt;
  return ScreenPixels(area);
}

std::optional<PixelBuffer> ScreenPixels::copyRGBA(const PixelRect& rootRect) const {
  const PixelRect part = rootRect.intersection(area_);
  if (part.isEmpty()) return std::nullopt;
  auto buffer = PixelBuffer::create(part.width, part.height);
  if (!buffer) return std::nullopt;
  // With the area starting at x 100 and the part at x 110, the first pixel lies 40 bytes into its
  // row.
  const std::uint8_t* first =
      row(part.y - area_.y) + static_cast<std::size_t>(part.x - area_.x) * 4;
  convertBGRXRowsToRGBA(first, stride(), *buffer);
  return buffer;
}

std::optional<BGRXPixels> ScreenPixels::view(const PixelRect& rootRect) const {
  const PixelRect part = rootRect.intersection(area_);
  if (part.isEmpty()) return std::nullopt;
  return BGRXPixels{row(part.y - area_.y) + static_cast<std::size_t>(part.x - area_.x) * 4, stride(), part.width,
                    part.height};
}

void convertBGRXRowsToRGBA(const std::uint8_t* source, std::size_t sourceStride, PixelBuffer& target) {
  const int width = target.width();
  for (int y = 0; y < target.height(); ++y) {
    const std::uint8_t* in = source + static_cast<std::size_t>(y) * sourceStride;
    std::uint8_t* out = target.row(y);
    for (int x = 0; x < width; ++x) {
      // One 32-bit load and store a pixel: swap the red and blue bytes and set alpha.
      std::uint32_t v;
      std::memcpy(&v, in + static_cast<std::size_t>(x) * 4, 4);
      // Bytes 10 20 30 xx load as 0xxx302010 on a little-endian machine and become 0xff102030,
      // stored as 30 20 10 ff.
      const std::uint32_t rgba = ((v >> 16) & 0xffu) | (v & 0xff00u) | ((v & 0xffu) << 16) | 0xff000000u;
      std::memcpy(out + static_cast<std::size_t>(x) * 4, &rgba, 4);
    }
  }
}

}  // namespace pictova
