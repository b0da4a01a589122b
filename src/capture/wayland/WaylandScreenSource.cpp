#include "capture/wayland/WaylandScreenSource.h"

#include <cmath>

namespace pictova {

PixelRect placeScreenPixels(const Rect& logicalFrame, double scale, int pixelWidth, int pixelHeight) {
  return {static_cast<int>(std::lround(logicalFrame.x * scale)), static_cast<int>(std::lround(logicalFrame.y * scale)),
          pixelWidth, pixelHeight};
}

std::shared_ptr<const ScreenPixels> screenPixelsFromRGBA(const PixelBuffer& image, const PixelRect& area) {
  auto pixels = ScreenPixels::create({area.x, area.y, image.width(), image.height()});
  if (!pixels) return nullptr;
  for (int y = 0; y < image.height(); ++y) {
    const std::uint8_t* from = image.row(y);
    std::uint8_t* to = pixels->row(y);
    for (int x = 0; x < image.width(); ++x, from += 4, to += 4) {
      to[0] = from[2];
      to[1] = from[1];
      to[2] = from[0];
      to[3] = 255;
    }
  }
  return std::make_shared<const ScreenPixels>(std::move(*pixels));
}

}  // namespace pictova
