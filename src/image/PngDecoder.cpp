#include "image/PngDecoder.h"

#include <png.h>

#include <cctype>
#include <cmath>
#include <csetjmp>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace pictova {
namespace {

constexpr png_uint_32 kMaxSide = 1u << 20;
constexpr png_alloc_size_t kMaxChunkBytes = png_alloc_size_t{64} << 20;

struct ReadState {
  const std::uint8_t* data = nullptr;
  std::size_t size = 0;
  std::size_t offset = 0;
  bool ranOut = false;
  char message[200] = {};
};

void readBytes(png_structp png, png_bytep out, png_size_t length) {
  auto* state = static_cast<ReadState*>(png_get_io_ptr(png));
  if (length > state->size - state->offset) {
    state->ranOut = true;
    png_error(png, "unexpected end of data");
  }
  std::memcpy(out, state->data + state->offset, length);
  state->offset += length;
}

void onError(png_structp png, png_const_charp message) {
  auto* state = static_cast<ReadState*>(png_get_error_ptr(png));
  if (state && state->message[0] == '\0') std::snprintf(state->message, sizeof state->message, "%s", message);
  png_longjmp(png, 1);
}

void onWarning(png_structp, png_const_charp) {}

// A chunk type for a message: its four letters when they are letters.
std::string printable(const std::string& type) {
  for (char c : type)
    if (!std::isalpha(static_cast<unsigned char>(c))) return "damaged";
  return type;
}

struct PngReadHandles {
  png_structp png = nullptr;
  png_infop info = nullptr;
  ~PngReadHandles() { png_destroy_read_struct(&png, info ? &info : nullptr, nullptr); }
};

enum class Stage { header, sizeRefused, pixels };

// Everything between setjmp and a possible longjmp lives here and holds no object with a
// destructor, so a libpng error unwinds nothing that needs cleaning up. The pixel buffer and row
// pointers belong to the caller.
bool readInto(png_structp png, png_infop info, PixelBuffer* out, std::vector<png_bytep>* rows, double* dpi,
              volatile Stage* stage) {
  if (setjmp(png_jmpbuf(png))) return false;

  png_read_info(png, info);
  const png_uint_32 width = png_get_image_width(png, info);
  const png_uint_32 height = png_get_image_height(png, info);
  const int colorType = png_get_color_type(png, info);
  const int bitDepth = png_get_bit_depth(png, info);

  if (static_cast<std::size_t>(width) * height > PixelBuffer::kMaxPixels) {
    *stage = Stage::sizeRefused;
    return false;
  }

  png_uint_32 xPerMetre = 0, yPerMetre = 0;
  int unit = 0;
  if (png_get_pHYs(png, info, &xPerMetre, &yPerMetre, &unit) && unit == PNG_RESOLUTION_METER && xPerMetre > 0) {
    *dpi = xPerMetre * 0.0254;
  }

  if (colorType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
  if (colorType == PNG_COLOR_TYPE_GRAY && bitDepth < 8) png_set_expand_gray_1_2_4_to_8(png);
  if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
  if (bitDepth == 16) png_set_strip_16(png);
  if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
  if (!(colorType & PNG_COLOR_MASK_ALPHA) && !png_get_valid(png, info, PNG_INFO_tRNS)) {
    png_set_filler(png, 0xff, PNG_FILLER_AFTER);
  }
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  if (png_get_rowbytes(png, info) != static_cast<png_size_t>(width) * 4) png_error(png, "unexpected row layout");

  *stage = Stage::pixels;
  {
    auto buffer = PixelBuffer::create(static_cast<int>(width), static_cast<int>(height));
    if (buffer) *out = std::move(*buffer);
  }
  if (out->empty()) png_error(png, "cannot allocate the image");
  rows->resize(height);
  for (png_uint_32 y = 0; y < height; ++y) (*rows)[y] = out->row(static_cast<int>(y));
  png_read_image(png, rows->data());
  png_read_end(png, nullptr);
  return true;
}

std::uint32_t readBigEndian32(const std::uint8_t* bytes) {
  return std::uint32_t{bytes[0]} << 24 | std::uint32_t{bytes[1]} << 16 | std::uint32_t{bytes[2]} << 8 | bytes[3];
}

// libpng allocates (and clears) a chunk's declared length before reading it, whatever the
// chunk-size limit says for text chunks: a 46-byte file declaring a 2 GB text chunk costs 2 GB.
// The whole file is in memory, so a chunk that declares more bytes than follow it is refused
// before libpng sees it.
std::optional<DecodeResult> checkChunkLengths(std::span<const std::uint8_t> bytes) {
  std::size_t offset = 8;
  while (bytes.size() - offset >= 8) {
    const std::uint32_t length = readBigEndian32(bytes.data() + offset);
    const std::string type(reinterpret_cast<const char*>(bytes.data()) + offset + 4, 4);
    if (length > PNG_UINT_31_MAX) {
      return DecodeResult::failure(DecodeError::corrupt, "PNG damaged: a chunk length is out of range");
    }
    // Length, type, data and CRC.
    if (bytes.size() - offset - 8 < std::size_t{length} + 4) {
      return DecodeResult::failure(DecodeError::truncated, "PNG data ends early: the " + printable(type) +
                                                               " chunk declares " + std::to_string(length) +
                                                               " bytes, more than the file holds");
    }
    offset += std::size_t{length} + 12;
    if (type == "IEND") break;
  }
  return std::nullopt;
}

}  // namespace

bool hasPNGSignature(std::span<const std::uint8_t> bytes) {
  return bytes.size() >= 8 && png_sig_cmp(bytes.data(), 0, 8) == 0;
}

DecodeResult decodePNG(std::span<const std::uint8_t> bytes) {
  if (!hasPNGSignature(bytes)) return DecodeResult::failure(DecodeError::corrupt, "not a PNG file");
  if (auto refused = checkChunkLengths(bytes)) return std::move(*refused);

  ReadState state;
  state.data = bytes.data();
  state.size = bytes.size();

  PngReadHandles handles;
  handles.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &state, onError, onWarning);
  if (!handles.png) return DecodeResult::failure(DecodeError::corrupt, "libpng could not start");
  handles.info = png_create_info_struct(handles.png);
  if (!handles.info) return DecodeResult::failure(DecodeError::corrupt, "libpng could not start");

  png_set_read_fn(handles.png, &state, readBytes);
  png_set_user_limits(handles.png, kMaxSide, kMaxSide);
  png_set_chunk_malloc_max(handles.png, kMaxChunkBytes);
  // Only the pixels and their density matter here: every ancillary chunk but pHYs (and tRNS,
  // which libpng always reads) is skipped unread, so text, EXIF or ICC data of any size cost
  // nothing.
  png_set_keep_unknown_chunks(handles.png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
  static const png_byte kDensity[] = {'p', 'H', 'Y', 's', '\0'};
  png_set_keep_unknown_chunks(handles.png, PNG_HANDLE_CHUNK_AS_DEFAULT, kDensity, 1);
  // A damaged CRC on an ancillary chunk is not worth losing a screenshot over; on critical
  // chunks it stays an error.
  png_set_crc_action(handles.png, PNG_CRC_DEFAULT, PNG_CRC_WARN_DISCARD);

  PixelBuffer pixels;
  std::vector<png_bytep> rows;
  double dpi = 0;
  volatile Stage stage = Stage::header;
  if (!readInto(handles.png, handles.info, &pixels, &rows, &dpi, &stage)) {
    if (stage == Stage::sizeRefused) {
      return DecodeResult::failure(DecodeError::tooLarge, "the image has more pixels than allowed");
    }
    const std::string detail = state.message[0] ? state.message : "unknown error";
    if (state.ranOut) return DecodeResult::failure(DecodeError::truncated, "PNG data ends early: " + detail);
    if (std::strstr(state.message, "too large") || std::strstr(state.message, "exceeds")) {
      return DecodeResult::failure(DecodeError::tooLarge, "PNG too large: " + detail);
    }
    return DecodeResult::failure(DecodeError::corrupt, "PNG damaged: " + detail);
  }

  DecodedImage image;
  image.pixels = std::move(pixels);
  applyDensity(image, dpi);
  DecodeResult result;
  result.image = std::move(image);
  return result;
}

}  // namespace pictova
