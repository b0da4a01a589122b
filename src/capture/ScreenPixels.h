#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "capture/CaptureGeometry.h"
#include "image/CapturePngEncoder.h"
#include "image/PixelBuffer.h"

namespace pictova {

// Pixels read from the screen: 32 bits a pixel, little-endian B, G, R and an unused byte (the
// layout of a 24-bit X visual and of cairo's RGB24), rows top-down. `origin` places the first
// pixel on the root window, in device pixels.
class ScreenPixels {
 public:
  static std::optional<ScreenPixels> create(PixelRect area);

  const PixelRect& area() const { return area_; }
  int width() const { return area_.width; }
  int height() const { return area_.height; }
  std::size_t stride() const { return static_cast<std::size_t>(area_.width) * 4; }
  std::uint8_t* row(int y) { return data_.data() + static_cast<std::size_t>(y) * stride(); }
  const std::uint8_t* row(int y) const { return data_.data() + static_cast<std::size_t>(y) * stride(); }
  std::uint8_t* data() { return data_.data(); }
  const std::uint8_t* data() const { return data_.data(); }

  // The part of `rootRect` (root pixels) that lies inside these pixels, as opaque RGBA. None when
  // the two do not overlap.
  std::optional<PixelBuffer> copyRGBA(const PixelRect& rootRect) const;
  // The same part in place, without a copy; valid while these pixels live.
  std::optional<BGRXPixels> view(const PixelRect& rootRect) const;

 private:
  explicit ScreenPixels(PixelRect area);
  PixelRect area_;
  std::vector<std::uint8_t> data_;
};

// Copies rows of 32-bit B, G, R, X pixels into an RGBA buffer with alpha 255.
void convertBGRXRowsToRGBA(const std::uint8_t* source, std::size_t sourceStride, PixelBuffer& target);

}  // namespace pictova
