// Decodes the input, encodes it as PNG and as JPEG and decodes both again: the PNG gives back
// the very pixels, the JPEG an image of the same size.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>

#include "image/ImageDecoder.h"
#include "image/ImageEncoders.h"

namespace {

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "round trip: %s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto decoded = pictova::decodeImage(std::span(data, size));
  if (!decoded) return 0;
  const pictova::PixelBuffer& pixels = decoded.image->pixels;
  // Large images say nothing more about the encoders and slow the search down.
  if (pixels.byteSize() > (std::size_t{16} << 20)) return 0;

  const auto png = pictova::encodeInterlacedPNG(pixels);
  if (!png) fail("PNG encoding failed");
  const auto fromPNG = pictova::decodeImage(*png);
  if (!fromPNG) fail("our own PNG does not decode");
  if (!(fromPNG.image->pixels == pixels)) fail("the PNG changed the pixels");

  // JPEG holds at most 65500 pixels a side.
  if (pixels.width() > 65500 || pixels.height() > 65500) return 0;
  const auto jpeg = pictova::encodeJPEG(pixels);
  if (!jpeg) fail("JPEG encoding failed");
  const auto fromJPEG = pictova::decodeImage(*jpeg);
  if (!fromJPEG) fail("our own JPEG does not decode");
  if (fromJPEG.image->pixels.width() != pixels.width() || fromJPEG.image->pixels.height() != pixels.height()) {
    fail("the JPEG changed the size");
  }
  return 0;
}
