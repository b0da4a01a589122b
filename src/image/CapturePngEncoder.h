#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "image/PixelBuffer.h"

struct libdeflate_compressor;

namespace pictova {

// Rows of 32-bit pixels stored as the bytes B, G, R and an unused one (a 24-bit X visual, cairo's
// RGB24), top-down, `stride` bytes apart. Every pixel is opaque. Borrowed, not owned.
struct BGRXPixels {
  const std::uint8_t* data = nullptr;
  std::size_t stride = 0;
  int width = 0;
  int height = 0;
};

// Encodes capture PNGs the way writePNG does (Up filter, libdeflate at its fastest level, pHYs
// with the DPI of the scale) into work memory it keeps from one image to the next. A capture
// that reserves it while the user is still selecting writes its file without waiting for fresh
// memory to be handed out and cleared, which costs as much as the encoding itself at 4K.
// One thread at a time.
class CapturePngEncoder {
 public:
  CapturePngEncoder();
  ~CapturePngEncoder();
  CapturePngEncoder(const CapturePngEncoder&) = delete;
  CapturePngEncoder& operator=(const CapturePngEncoder&) = delete;

  // Makes the work memory for opaque images up to width x height ready. False when the size is
  // out of range or memory is short.
  bool reserve(int width, int height);
  // Gives the work memory back.
  void release();

  // The PNG bytes, valid until the next call; empty when the image is empty or too large or
  // compression fails.
  std::span<const std::uint8_t> encode(const BGRXPixels& pixels, double scale);
  std::span<const std::uint8_t> encode(const PixelBuffer& image, double scale);

 private:
  // Headers, the compressed rows in filtered_ and the end, in out_.
  std::span<const std::uint8_t> pack(int width, int height, bool opaque, double scale);

  struct CompressorDeleter {
    void operator()(libdeflate_compressor* compressor) const;
  };
  std::unique_ptr<libdeflate_compressor, CompressorDeleter> compressor_;
  bool ensureOutput(std::size_t size);

  std::vector<std::uint8_t> filtered_;  // filter byte and filtered bytes of every row
  // The file. Room for the worst case is set aside without touching it: screens compress to a
  // fraction of that, and only the part written costs anything.
  std::unique_ptr<std::uint8_t[]> out_;
  std::size_t outSize_ = 0;
  std::vector<std::uint8_t> split_;  // the file when its stream needs several IDAT chunks
};

// Writes bytes to a new private file (mode 0600, an existing file is replaced, a symbolic link
// is refused). A file left half written is removed. Returns false and fills error on failure.
bool writeCapturePngFile(const std::filesystem::path& file, std::span<const std::uint8_t> bytes,
                         std::string* error = nullptr);

}  // namespace pictova
