/*
 * Exercises the export encoders and the rules around compression. Generated images are encoded as
 * interlaced PNG or progressive JPEG, checked at the byte level for the intended format, and
 * decoded again to compare pixels, exactly for PNG and within a tolerance for JPEG. Noise images
 * drive both encoders into their output limit. The last test covers the choice to compress, the
 * notification for it and how byte counts are written.
 */
#include <gtest/gtest.h>

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstdlib>
#include <functional>

#include "image/CompressionDecision.h"
#include "image/ImageDecoder.h"
#include "image/ImageEncoders.h"

namespace pictova {
namespace {

// Smooth ramps whose integer division never reaches 255: at width 120 the last column has red 119
// * 255 / 120 = 252. In the translucent form alpha equals the column, so column 0 is fully
// transparent.
PixelBuffer gradient(int width, int height, bool translucent) {
  auto buffer = PixelBuffer::create(width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      std::uint8_t* p = buffer->pixel(x, y);
      p[0] = static_cast<std::uint8_t>(x * 255 / width);
      p[1] = static_cast<std::uint8_t>(y * 255 / height);
      p[2] = 128;
      p[3] = translucent ? static_cast<std::uint8_t>(x % 256) : 255;
    }
  return std::move(*buffer);
}

// Noise with flat runs and steps, so that rows choose different filters.
PixelBuffer patchwork(int width, int height, bool translucent) {
  auto buffer = PixelBuffer::create(width, height);
  // A fixed seed and unsigned arithmetic, which wraps by definition, give the same noise on every
  // run.
  unsigned state = 12345;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      state = state * 1103515245u + 12345u;
      std::uint8_t* p = buffer->pixel(x, y);
      // Bands of three rows alternate: rows 0 to 2 are flat, rows 3 to 5 noisy, and so on.
      const bool flat = (y / 3) % 2 == 0;
      p[0] = flat ? 40 : static_cast<std::uint8_t>(state >> 24);
      p[1] = static_cast<std::uint8_t>(flat ? x * 3 : (state >> 16));
      p[2] = static_cast<std::uint8_t>(y * 7 + (x / 5) * 11);
      p[3] = translucent ? static_cast<std::uint8_t>(state >> 8) : 255;
    }
  return std::move(*buffer);
}

TEST(Encoders, ExportedPNGIsInterlacedAndLossless) {
  // Sizes where some of the seven interlace passes are empty, and larger ones.
  const std::pair<int, int> sizes[] = {{1, 1}, {2, 3}, {5, 1}, {1, 9}, {9, 9}, {97, 61}};
  for (const auto& [width, height] : sizes)
    for (bool translucent : {true, false})
      for (const auto& make : {gradient, patchwork}) {
        SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height) + (translucent ? " translucent" : " opaque"));
        const PixelBuffer source = make(width, height, translucent);
        auto png = encodeInterlacedPNG(source);
        ASSERT_TRUE(png);
        // Guarantees that the header bytes read below exist.
        ASSERT_GT(png->size(), 33u);
        // Interlace is the last of the 13 IHDR data bytes, which start at byte 16. The colour type
        // is the tenth, at byte 25.
        EXPECT_EQ((*png)[28], 1) << "IHDR interlace method";
        EXPECT_EQ((*png)[25], translucent ? 6 : 2) << "IHDR colour type";
        auto back = decodeImage(*png);
        ASSERT_TRUE(back) << back.message;
        EXPECT_TRUE(back.image->pixels == source);
      }
  EXPECT_FALSE(encodeInterlacedPNG(PixelBuffer()));
}

TEST(Encoders, JPEGIsProgressiveQualityNinety) {
  const PixelBuffer source = gradient(120, 80, false);
  auto jpeg = encodeJPEG(source);
  ASSERT_TRUE(jpeg);
  // SOF2 (progressive Huffman) marker.
  bool progressive = false;
  // In JPEG scan data a 0xFF is followed by a zero or a restart marker, so compressed pixels
  // cannot imitate this pair. Writing the bound as i + 1 keeps the second read inside the file.
  for (std::size_t i = 0; i + 1 < jpeg->size(); ++i)
    if ((*jpeg)[i] == 0xFF && (*jpeg)[i + 1] == 0xC2) progressive = true;
  EXPECT_TRUE(progressive);
  auto back = decodeImage(*jpeg);
  ASSERT_TRUE(back) << back.message;
  int worst = 0;
  for (int y = 0; y < 80; ++y)
    for (int x = 0; x < 120; ++x)
      for (int c = 0; c < 3; ++c)
        worst = std::max(worst, std::abs(back.image->pixels.pixel(x, y)[c] - source.pixel(x, y)[c]));
  // JPEG is lossy, so the largest difference in any channel of any pixel is bounded instead of
  // asking for equality.
  EXPECT_LE(worst, 12);
  // Translucent pixels are flattened onto white.
  auto clear = PixelBuffer::create(16, 16);
  // Nothing is painted, so this relies on a new buffer being transparent. The check for 250
  // instead of 255 leaves room for JPEG rounding.
  auto white = decodeImage(*encodeJPEG(*clear));
  EXPECT_GE(white.image->pixels.pixel(8, 8)[0], 250);
  EXPECT_FALSE(encodeJPEG(PixelBuffer()));
}

TEST(Encoders, OutputPastTheLimitIsRefusedWithoutLeakingOrFreeingTwice) {
  // Noise compresses badly: both files take several output buffers before they are done.
  auto noise = PixelBuffer::create(512, 384);
  std::uint32_t state = 1;
  // Covers every byte including alpha, 512 * 384 * 4 = 786432 in all. The top byte of the state is
  // used because the low bits of such a generator repeat quickly.
  for (std::size_t i = 0; i < noise->byteSize(); ++i) {
    state = state * 1664525u + 1013904223u;
    noise->data()[i] = static_cast<std::uint8_t>(state >> 24);
  }
  using Encoder = std::function<std::optional<std::vector<std::uint8_t>>(std::size_t)>;
  const std::pair<const char*, Encoder> encoders[] = {
      {"PNG", [&](std::size_t limit) { return encodeInterlacedPNG(*noise, limit); }},
      {"JPEG", [&](std::size_t limit) { return encodeJPEG(*noise, 90, limit); }},
  };
  for (const auto& [name, encode] : encoders) {
    const auto whole = encode(kMaxImageFileBytes);
    ASSERT_TRUE(whole) << name;
    // More than 131072 bytes, so that the output has to grow before a limit can stop it.
    ASSERT_GT(whole->size(), 2u * 64 * 1024) << name;
    // The failure comes late, after the output has grown several times.
    EXPECT_FALSE(encode(whole->size() - 1)) << name;
    EXPECT_FALSE(encode(whole->size() / 2)) << name;
    // The limit is inclusive: a file of exactly that size is accepted. Equal bytes also show that
    // the refused attempts before it left nothing behind.
    EXPECT_EQ(encode(whole->size()), whole) << name;
  }
}

// The option inverts the setting for one export, so compression happens when exactly one of them
// is true. A notification appears only when the option was used, and it leaves out the size when
// the byte count is unknown.
TEST(Compression, DecisionAndNotification) {
  struct Case {
    bool setting, option;
    bool compress;
    std::optional<std::size_t> bytes;
    std::optional<CompressionNotification> notification;
  };
  const Case cases[] = {
      {false, false, false, 245000, std::nullopt},
      {true, false, true, 245000, std::nullopt},
      {true, true, false, 245000, CompressionNotification{"Compression Skipped\n(245 KB)", "no-image"}},
      {false, true, true, 245000, CompressionNotification{"Compressed (245 KB)", "compress-solid"}},
      {false, true, true, std::nullopt, CompressionNotification{"Compressed", "compress-solid"}},
      {true, true, false, std::nullopt, CompressionNotification{"Compression Skipped", "no-image"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(shouldCompressExport(c.setting, c.option), c.compress);
    EXPECT_EQ(compressionNotification(c.option, c.compress, c.bytes), c.notification);
  }
  // Units are decimal: 245000 bytes read as 245 KB in the table above, where steps of 1024 would
  // give 239. Kilobytes are whole numbers, megabytes have one decimal.
  EXPECT_EQ(formatByteCount(512), "512 bytes");
  EXPECT_EQ(formatByteCount(1499), "1 KB");
  EXPECT_EQ(formatByteCount(1234567), "1.2 MB");
}

}  // namespace
}  // namespace pictova
