/*
 * Checks that images written as PNG come back from the decoder pixel for pixel, and that damaged,
 * truncated or oversized input is refused with a specific reason and little memory. Synthetic
 * pixel buffers are encoded, decoded again and compared, while broken files are either put
 * together chunk by chunk or made by patching and cutting good ones. Memory use is measured in
 * forked children, because a process's peak never goes down again. Tests that touch the disk work
 * under a temporary home folder.
 */
#include <gtest/gtest.h>

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <libdeflate.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <functional>

#include "foundation/PrivateFolder.h"
#include "image/CapturePngEncoder.h"
#include "image/ImageDecoder.h"
#include "image/PngWriter.h"
#include "support/TestEnvironment.h"

namespace pictova {
namespace {

// Fills each channel with a different formula, so that swapped channels or shifted rows show up in
// a comparison. Values wrap at 256: red at (36, 22) is 252 + 22 = 274, stored as 18. With alpha,
// nearly transparent pixels still carry colour, such as (1, 0) with red 7 and alpha 1, so a round
// trip through premultiplied colour would not compare equal. The size must be one that
// PixelBuffer::create accepts, as its result is not checked.
PixelBuffer patterned(int width, int height, bool withAlpha) {
  auto buffer = PixelBuffer::create(width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      std::uint8_t* p = buffer->pixel(x, y);
      p[0] = static_cast<std::uint8_t>(x * 7 + y);
      p[1] = static_cast<std::uint8_t>(y * 3);
      p[2] = static_cast<std::uint8_t>((x ^ y) & 0xff);
      p[3] = withAlpha ? static_cast<std::uint8_t>((x + y) % 256) : 255;
    }
  return std::move(*buffer);
}

// Builds one PNG chunk: length, type, data and CRC, which makes 12 bytes more than the data. The
// type must have at least four characters, since exactly four are copied.
std::vector<std::uint8_t> chunk(const char* type, const std::vector<std::uint8_t>& data) {
  std::vector<std::uint8_t> out;
  out.reserve(data.size() + 12);
  const auto length = static_cast<std::uint32_t>(data.size());
  // PNG numbers are big-endian, so the highest byte goes first: a length of 13 becomes 0, 0, 0,
  // 13.
  for (int i = 3; i >= 0; --i) out.push_back(static_cast<std::uint8_t>(length >> (8 * i)));
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  // The CRC covers the type and the data but not the length, hence the start at byte 4.
  const std::uint32_t crc = libdeflate_crc32(0, out.data() + 4, data.size() + 4);
  for (int i = 3; i >= 0; --i) out.push_back(static_cast<std::uint8_t>(crc >> (8 * i)));
  return out;
}

// A PNG whose header claims the given size, followed by a tiny IDAT: nothing a decoder may
// trust.
std::vector<std::uint8_t> pngClaiming(std::uint32_t width, std::uint32_t height) {
  // The chunks get correct CRCs through chunk(), so a refusal has to come from the claimed size
  // and not from a checksum.
  std::vector<std::uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  std::vector<std::uint8_t> header;
  for (std::uint32_t v : {width, height})
    for (int i = 3; i >= 0; --i) header.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  // Completes the 13 header bytes: 8 bits per channel, colour type 6 (RGBA), then compression,
  // filter and interlace methods, all 0.
  header.insert(header.end(), {8, 6, 0, 0, 0});
  auto ihdr = chunk("IHDR", header);
  out.insert(out.end(), ihdr.begin(), ihdr.end());
  auto idat = chunk("IDAT", {0x78, 0x01, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01});
  out.insert(out.end(), idat.begin(), idat.end());
  auto iend = chunk("IEND", {});
  out.insert(out.end(), iend.begin(), iend.end());
  return out;
}

// The PNG signature and the header of a 1 x 1 RGBA image.
std::vector<std::uint8_t> pngStart() {
  // 8 bytes of signature and 13 + 12 bytes of IHDR make 33 in total, the offset at which the tests
  // append or insert further chunks.
  std::vector<std::uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  auto ihdr = chunk("IHDR", {0, 0, 0, 1, 0, 0, 0, 1, 8, 6, 0, 0, 0});
  out.insert(out.end(), ihdr.begin(), ihdr.end());
  return out;
}

// How many megabytes more a forked child holds at its peak while it runs `work` than one that
// does nothing.
long extraPeakMegabytes(const std::function<void()>& work) {
  // Runs the job in a child of its own, because ru_maxrss is a high-water mark: an earlier large
  // allocation in this process would hide a later one.
  auto peak = [](const std::function<void()>& job) {
    const pid_t child = ::fork();
    if (child == 0) {
      // The child leaves through _exit, so it runs none of the exit handlers it inherited and
      // never returns into the test runner.
      job();
      ::_exit(0);
    }
    int status = 0;
    struct rusage usage {};
    ::wait4(child, &status, 0, &usage);
    // A child that crashed or was killed would report a meaningless peak, so a clean exit is part
    // of the measurement.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // Linux reports ru_maxrss in kilobytes.
    return usage.ru_maxrss / 1024;
  };
  // A forked child already holds memory taken over from the parent. Subtracting the peak of an
  // idle child leaves what the work itself added.
  const long idle = peak([] {});
  return peak(work) - idle;
}

TEST(Decode, ChunksThatDeclareMoreThanTheFileHoldsAllocateNothing) {
  // 46 bytes: a text (or EXIF) chunk declaring 2 GB, followed by 5 bytes.
  std::vector<std::vector<std::uint8_t>> files;
  for (const char* type : {"tEXt", "zTXt", "iTXt", "eXIf"}) {
    auto file = pngStart();
    // The declared length is 0x7fffffff, or 2147483647 bytes, the largest a PNG chunk may have.
    // Its size is therefore legal, and only the end of the file contradicts it.
    file.insert(file.end(), {0x7f, 0xff, 0xff, 0xff});
    file.insert(file.end(), type, type + 4);
    file.insert(file.end(), {'A', 0, 'x', 'x', 0});
    ASSERT_EQ(file.size(), 46u);
    files.push_back(file);
  }
  for (const auto& file : files) {
    const auto result = decodeImage(file);
    EXPECT_FALSE(result);
    EXPECT_EQ(result.error, DecodeError::truncated) << result.message;
  }
  // All four files are decoded in one child. Reserving and touching the declared length even once
  // would exceed the 64 MB allowance many times over.
  EXPECT_LT(extraPeakMegabytes([&] {
              for (const auto& file : files) decodeImage(file);
            }),
            64);

  // Text of an honest size is skipped, and the image still decodes.
  const auto good = encodeCapturePNG(patterned(8, 8, false), 2.0);
  // Splits the good file after its 33 bytes of signature and IHDR, because IHDR has to stay the
  // first chunk.
  auto withText = std::vector<std::uint8_t>(good.begin(), good.begin() + 33);
  // A tEXt chunk holds a keyword, a zero byte and the text. The zero is appended as a char, since
  // inside a literal it would end the string.
  const std::string comment = std::string("Comment") + '\0' + std::string(100000, 'x');
  auto text = chunk("tEXt", {comment.begin(), comment.end()});
  withText.insert(withText.end(), text.begin(), text.end());
  withText.insert(withText.end(), good.begin() + 33, good.end());
  const auto decoded = decodeImage(withText);
  ASSERT_TRUE(decoded) << decoded.message;
  // The density is stored behind the inserted text, so reading 2.0 proves that the decoder carried
  // on after skipping it.
  EXPECT_EQ(decoded.image->scale, 2.0);
}

// The density is 72 dpi times the scale, so 1.25 gives 90. The row with scale 0.5 is written at 72
// dpi, not 36, and therefore reads back as 1.0.
TEST(CapturePNG, RoundTripsPixelsAndDensity) {
  struct Case {
    bool alpha;
    double scale;
    int dpi;
    double expectedScale;
  };
  const Case cases[] = {
      {false, 1.0, 72, 1.0}, {true, 2.0, 144, 2.0}, {false, 1.5, 108, 1.5}, {true, 0.5, 72, 1.0},
      {false, 1.25, 90, 1.25},
  };
  for (const auto& c : cases) {
    const PixelBuffer source = patterned(37, 23, c.alpha);
    EXPECT_EQ(captureDPI(c.scale), c.dpi);
    const auto bytes = encodeCapturePNG(source, c.scale);
    auto result = decodeImage(bytes);
    ASSERT_TRUE(result) << result.message;
    EXPECT_TRUE(result.image->pixels == source) << "alpha " << c.alpha;
    EXPECT_DOUBLE_EQ(result.image->scale, c.expectedScale) << c.scale;
    // Point sizes are not rounded: 37 pixels at scale 2 are 18.5 points.
    EXPECT_DOUBLE_EQ(result.image->pointWidth, 37 / c.expectedScale);
  }
}

TEST(CapturePNG, OneTranslucentPixelKeepsTheAlphaChannel) {
  PixelBuffer source = patterned(50, 40, false);
  // Byte 25 is the IHDR colour type: 8 bytes of signature, 4 of length, 4 of type, 8 of width and
  // height and 1 of bit depth come before it.
  EXPECT_EQ(encodeCapturePNG(source, 1.0)[25], 2) << "opaque: RGB";
  source.pixel(49, 39)[3] = 128;  // the very last pixel
  const auto bytes = encodeCapturePNG(source, 1.0);
  EXPECT_EQ(bytes[25], 6) << "RGBA";
  auto result = decodeImage(bytes);
  ASSERT_TRUE(result);
  EXPECT_TRUE(result.image->pixels == source);
}

// Screen rows (B, G, R, X with a few bytes of padding after each row) holding `expected`.
std::vector<std::uint8_t> screenRows(const PixelBuffer& expected, std::size_t stride) {
  // Padding keeps the filler 0xee, so an encoder that ran from one row into the next without
  // honouring the stride would produce visibly wrong pixels.
  std::vector<std::uint8_t> rows(stride * static_cast<std::size_t>(expected.height()), 0xee);
  for (int y = 0; y < expected.height(); ++y)
    for (int x = 0; x < expected.width(); ++x) {
      const std::uint8_t* p = expected.pixel(x, y);
      // Rows are stride bytes apart, not width * 4. At width 64 and stride 268, pixel (2, 1)
      // starts at 268 + 8 = 276.
      std::uint8_t* q = rows.data() + static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(x) * 4;
      q[0] = p[2];
      q[1] = p[1];
      q[2] = p[0];
      q[3] = 0x5a;  // not alpha: ignored
    }
  return rows;
}

TEST(CapturePNG, OneEncoderKeepsGivingExactFilesForScreenRowsAndBuffersOfAnySize) {
  CapturePngEncoder encoder;
  ASSERT_TRUE(encoder.reserve(64, 48));
  struct Case {
    int width;
    int height;
    bool screenRows;
    bool alpha;
    double scale;
  };
  // Larger than reserved, then smaller again, mixing both inputs: nothing of an earlier image
  // may leak into a later one.
  const Case cases[] = {{64, 48, true, false, 1.0}, {90, 70, true, false, 2.0}, {13, 7, false, true, 1.0},
                        {20, 30, true, false, 1.5}, {31, 17, false, false, 1.0}, {1, 1, true, false, 1.0}};
  for (const auto& c : cases) {
    const PixelBuffer expected = patterned(c.width, c.height, c.alpha);
    // Only a view of the encoded file, which is why it is decoded and checked within the same
    // turn, before encode is called again.
    std::span<const std::uint8_t> bytes;
    std::vector<std::uint8_t> rows;
    if (c.screenRows) {
      // Twelve bytes of padding per row: a width of 64 gives a stride of 256 + 12 = 268.
      const std::size_t stride = static_cast<std::size_t>(c.width) * 4 + 12;
      rows = screenRows(expected, stride);
      bytes = encoder.encode(BGRXPixels{rows.data(), stride, c.width, c.height}, c.scale);
    } else {
      bytes = encoder.encode(expected, c.scale);
    }
    auto result = decodeImage(bytes);
    ASSERT_TRUE(result) << result.message << " " << c.width << "x" << c.height;
    EXPECT_TRUE(result.image->pixels == expected) << c.width << "x" << c.height;
    EXPECT_DOUBLE_EQ(result.image->scale, c.scale);
    if (!c.alpha) {
      EXPECT_EQ(bytes[25], 2) << "opaque: RGB";
    }
  }
  // What the encoder refuses.
  const std::uint8_t pixel[4] = {};
  // A refusal is an empty result. These calls cover a width of zero, a stride of 2 where one pixel
  // needs 4, missing pixel data and an empty buffer.
  EXPECT_TRUE(encoder.encode(BGRXPixels{pixel, 4, 0, 1}, 1.0).empty());
  EXPECT_TRUE(encoder.encode(BGRXPixels{pixel, 2, 1, 1}, 1.0).empty()) << "rows shorter than their pixels";
  EXPECT_TRUE(encoder.encode(BGRXPixels{nullptr, 4, 1, 1}, 1.0).empty());
  EXPECT_TRUE(encoder.encode(PixelBuffer(), 1.0).empty());
  // 2^20 x 2^20 pixels would take 2^42 bytes at four bytes each, which is 4 TiB.
  EXPECT_FALSE(encoder.reserve(1 << 20, 1 << 20));
}

TEST(CapturePNG, WritesAPrivateFileInThePrivateFolder) {
  testing::ScopedHome home;
  // Reset once the temporary home is in place and before the first path is requested, then again
  // at the end, so that no folder is carried from one test into another.
  PrivateFolder::resetForTesting();
  const auto path = newCaptureFilePath();
  ASSERT_FALSE(path.empty());
  EXPECT_EQ(path.parent_path(), PrivateFolder::path());
  EXPECT_TRUE(path.filename().string().starts_with("Pictova-"));
  EXPECT_TRUE(path.filename().string().ends_with(".png"));
  // Two requests must not give the same name, or a second capture would overwrite the first.
  EXPECT_NE(newCaptureFilePath(), path);

  std::string error;
  ASSERT_TRUE(writePNG(patterned(10, 10, false), 2.0, path, &error)) << error;
  struct stat info {};
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  // The mask drops the file type bits. What remains must be read and write for the owner alone.
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  // An existing file that others could read is made private as it is overwritten.
  const auto other = home.home() / "open.png";
  // The temporary stream closes at the end of this statement, so the file is complete before its
  // mode is changed.
  std::ofstream(other) << "x";
  ::chmod(other.c_str(), 0644);
  ASSERT_TRUE(writePNG(patterned(4, 4, false), 1.0, other));
  ::stat(other.c_str(), &info);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  PrivateFolder::resetForTesting();
}

TEST(CapturePNG, ReportsFailuresInsteadOfWriting) {
  testing::ScopedHome home;
  std::string error;
  EXPECT_FALSE(writePNG(PixelBuffer(), 1.0, home.home() / "empty.png", &error));
  EXPECT_FALSE(error.empty());
  // The parent folder does not exist, and writePNG is expected to fail rather than create it.
  EXPECT_FALSE(writePNG(patterned(3, 3, false), 1.0, home.home() / "missing" / "x.png", &error));
  EXPECT_NE(error.find("cannot create"), std::string::npos);
  EXPECT_FALSE(writePNG(patterned(3, 3, false), 1.0, {}, &error));
}

TEST(Decode, BrokenDataGivesAReasonNotACrash) {
  const auto good = encodeCapturePNG(patterned(64, 64, true), 1.0);
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    DecodeError error;
  };
  std::vector<Case> cases;
  cases.push_back({"empty", {}, DecodeError::empty});
  // Twenty bytes end right after the width in IHDR, so the height is already gone.
  cases.push_back({"cut in the header", {good.begin(), good.begin() + 20}, DecodeError::truncated});
  cases.push_back({"cut in the pixels", {good.begin(), good.begin() + static_cast<long>(good.size() / 2)},
                   DecodeError::truncated});
  auto damaged = good;
  damaged[damaged.size() / 2] ^= 0x55;  // inside IDAT: its CRC no longer matches
  cases.push_back({"damaged", damaged, DecodeError::corrupt});
  // Each side is acceptable by itself, but 60000 x 60000 is 3.6 billion pixels, so the area is
  // what gets refused. The next row breaks the limit on a single side and is reported as corrupt
  // instead.
  cases.push_back({"huge header", pngClaiming(60000, 60000), DecodeError::tooLarge});
  cases.push_back({"beyond the side limit", pngClaiming(0x7fffffff, 1), DecodeError::corrupt});
  cases.push_back({"zero width", pngClaiming(0, 10), DecodeError::corrupt});
  cases.push_back({"not an image", {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'}, DecodeError::corrupt});
  for (const auto& c : cases) {
    const auto result = decodeImage(c.bytes);
    EXPECT_FALSE(result) << c.name;
    EXPECT_EQ(result.error, c.error) << c.name << ": " << decodeErrorName(result.error) << " " << result.message;
    EXPECT_FALSE(result.message.empty()) << c.name;
  }
}

TEST(Decode, OtherFormatsGoThroughGdkPixbuf) {
  const PixelBuffer source = patterned(40, 30, false);
  // The pixbuf borrows the pixels of source without copying them, so source must outlive it. The
  // row stride is 40 * 4 = 160 bytes.
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_data(source.data(), GDK_COLORSPACE_RGB, TRUE, 8, 40, 30, 160, nullptr,
                                               nullptr);
  gchar* data = nullptr;
  gsize size = 0;
  ASSERT_TRUE(gdk_pixbuf_save_to_buffer(pixbuf, &data, &size, "bmp", nullptr, nullptr));
  std::vector<std::uint8_t> bmp(data, data + size);
  g_free(data);
  g_object_unref(pixbuf);

  auto result = decodeImage(bmp);
  ASSERT_TRUE(result) << result.message;
  EXPECT_EQ(result.image->pixels.width(), 40);
  EXPECT_EQ(result.image->pixels.height(), 30);
  EXPECT_EQ(result.image->scale, 1.0);
  // BMP is lossless: the colours survive (alpha becomes opaque).
  EXPECT_EQ(std::memcmp(result.image->pixels.pixel(5, 7), source.pixel(5, 7), 3), 0);

  // A BMP header that claims 100000 x 100000 pixels is refused before anything is allocated.
  auto huge = bmp;
  const std::uint32_t side = 100000;
  // A BMP header keeps the width at byte 18 and the height at byte 22, four bytes each.
  std::memcpy(huge.data() + 18, &side, 4);
  std::memcpy(huge.data() + 22, &side, 4);
  auto refused = decodeImage(huge);
  EXPECT_FALSE(refused);
  EXPECT_EQ(refused.error, DecodeError::tooLarge) << refused.message;

  // A BMP that declares its pixels 4 GB into a file of a few hundred bytes is cut short, and
  // costs nothing to refuse.
  auto far = bmp;
  const std::uint32_t offset = 0xff0000ff;
  // Byte 10 of a BMP holds the offset of the pixel data. The header still declares 40 x 30, so the
  // size check alone cannot catch this file.
  std::memcpy(far.data() + 10, &offset, 4);
  auto refusedFar = decodeImage(far);
  EXPECT_EQ(refusedFar.error, DecodeError::truncated) << refusedFar.message;
  EXPECT_LT(extraPeakMegabytes([&] { decodeImage(far); }), 64);

  bmp.resize(bmp.size() / 3);
  auto cut = decodeImage(bmp);
  EXPECT_FALSE(cut) << "a cut BMP";
  EXPECT_EQ(cut.error, DecodeError::truncated) << cut.message;

  // The same for a JPEG cut in half.
  pixbuf = gdk_pixbuf_new_from_data(source.data(), GDK_COLORSPACE_RGB, TRUE, 8, 40, 30, 160, nullptr, nullptr);
  GdkPixbuf* opaque = gdk_pixbuf_add_alpha(pixbuf, FALSE, 0, 0, 0);
  // JPEG has no alpha channel, so the image is first composited onto an RGB pixbuf.
  GdkPixbuf* rgb = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 40, 30);
  gdk_pixbuf_composite_color(opaque, rgb, 0, 0, 40, 30, 0, 0, 1, 1, GDK_INTERP_NEAREST, 255, 0, 0, 8, 0, 0);
  ASSERT_TRUE(gdk_pixbuf_save_to_buffer(rgb, &data, &size, "jpeg", nullptr, "quality", "90", nullptr));
  std::vector<std::uint8_t> jpeg(data, data + size);
  g_free(data);
  g_object_unref(rgb);
  g_object_unref(opaque);
  g_object_unref(pixbuf);
  // The whole file has to decode first, otherwise the failure after the cut would prove nothing.
  ASSERT_TRUE(decodeImage(jpeg));
  jpeg.resize(jpeg.size() / 2);
  EXPECT_FALSE(decodeImage(jpeg)) << "a cut JPEG";
}

TEST(Decode, FilesThatCannotBeReadAreReported) {
  testing::ScopedHome home;
  std::vector<std::uint8_t> bytes = {1};
  auto missing = decodeImageFile(home.home() / "nothing.png", &bytes);
  EXPECT_EQ(missing.error, DecodeError::unreadable);
  // After a failed read the caller's bytes may be untouched or cleared; the test accepts both.
  EXPECT_TRUE(bytes.empty() || bytes == std::vector<std::uint8_t>{1});
  auto folder = decodeImageFile(home.home());
  EXPECT_EQ(folder.error, DecodeError::unreadable);

  const auto path = home.home() / "ok.png";
  ASSERT_TRUE(writePNG(patterned(8, 8, false), 2.0, path));
  std::vector<std::uint8_t> read;
  auto ok = decodeImageFile(path, &read);
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok.image->scale, 2.0);
  // The optional second argument receives the file's bytes as they are on disk, not the decoded
  // pixels.
  EXPECT_EQ(read.size(), std::filesystem::file_size(path));
}

}  // namespace
}  // namespace pictova
