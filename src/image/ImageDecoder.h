#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "image/PixelBuffer.h"

namespace pictova {

// Why an image could not be decoded.
enum class DecodeError {
  unreadable,   // the file cannot be opened or read
  empty,        // the file has no bytes
  truncated,    // the data ends before the image is complete
  corrupt,      // the data is damaged or not an image we know
  tooLarge,     // the image (or file) is larger than we are willing to hold in memory
};

const char* decodeErrorName(DecodeError error);

// A decoded image with its density. The point size is what the editor lays out; the pixel size
// is what the buffer holds. `scale` is pixels per point: pixel width / max(point width, 1).
struct DecodedImage {
  PixelBuffer pixels;
  double pointWidth = 0;
  double pointHeight = 0;
  double scale = 1;
};

struct DecodeResult {
  std::optional<DecodedImage> image;
  DecodeError error = DecodeError::corrupt;  // meaningful only without an image
  std::string message;                       // a short description for the log

  explicit operator bool() const { return image.has_value(); }
  static DecodeResult failure(DecodeError error, std::string message) {
    DecodeResult result;
    result.error = error;
    result.message = std::move(message);
    return result;
  }
};

// Files larger than this are refused before they are read.
inline constexpr std::uintmax_t kMaxImageFileBytes = std::uintmax_t{1} << 30;

// Decodes PNG with libpng (its pHYs density gives the scale) and any other format gdk-pixbuf
// knows (at one pixel per point). Never allocates more than PixelBuffer::kMaxPixels pixels.
DecodeResult decodeImage(std::span<const std::uint8_t> bytes);

// Reads and decodes a file. `fileBytes`, when given, receives the bytes read (left empty when the
// file cannot be read).
DecodeResult decodeImageFile(const std::filesystem::path& file, std::vector<std::uint8_t>* fileBytes = nullptr);

// Reads a whole file, refusing files larger than `limit`. Empty optional with the reason on failure.
std::optional<std::vector<std::uint8_t>> readFileBytes(const std::filesystem::path& file, std::uintmax_t limit,
                                                       DecodeError* error = nullptr, std::string* message = nullptr);

// The point size and scale of an image of `pixelWidth` x `pixelHeight` drawn at `dpi` (72 dpi is
// one pixel per point). Densities that are missing or absurd count as 72.
void applyDensity(DecodedImage& image, double dpi);

}  // namespace pictova
