#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace pictova {

// An 8-bit RGBA image with straight (not premultiplied) alpha, rows from top to bottom, four
// bytes a pixel in the order R, G, B, A, rows packed without padding.
class PixelBuffer {
 public:
  // Refuses sizes that are empty or larger than kMaxPixels, so a hostile header cannot make us
  // allocate without bound.
  static constexpr std::size_t kMaxPixels = std::size_t{1} << 28;  // 268 megapixels, 1 GiB
  static std::optional<PixelBuffer> create(int width, int height);

  PixelBuffer() = default;

  int width() const { return width_; }
  int height() const { return height_; }
  std::size_t stride() const { return static_cast<std::size_t>(width_) * 4; }
  bool empty() const { return width_ == 0 || height_ == 0; }

  std::uint8_t* row(int y) { return data_.data() + static_cast<std::size_t>(y) * stride(); }
  const std::uint8_t* row(int y) const { return data_.data() + static_cast<std::size_t>(y) * stride(); }
  std::uint8_t* pixel(int x, int y) { return row(y) + static_cast<std::size_t>(x) * 4; }
  const std::uint8_t* pixel(int x, int y) const { return row(y) + static_cast<std::size_t>(x) * 4; }
  std::uint8_t* data() { return data_.data(); }
  const std::uint8_t* data() const { return data_.data(); }
  std::size_t byteSize() const { return data_.size(); }

  bool operator==(const PixelBuffer&) const = default;

 private:
  PixelBuffer(int width, int height);
  int width_ = 0;
  int height_ = 0;
  std::vector<std::uint8_t> data_;
};

}  // namespace pictova
