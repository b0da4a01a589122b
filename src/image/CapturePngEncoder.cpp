/*
 * Turns pixel rows into a PNG in two steps: encode filters the rows into filtered_, then pack
 * compresses that buffer straight into its place in out_. The buffers are kept between images, so
 * reserve can do the costly allocation ahead of time. The span returned points into out_ or
 * split_, so it has to be used, for example by writeCapturePngFile, before the next encode,
 * reserve or release. Opaque images are stored as RGB, others as RGBA.
 */
#include "image/CapturePngEncoder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <libdeflate.h>

#include <algorithm>
#include <cmath>
#include <cerrno>
#include <cstring>
#include <new>

#include "image/PngChunks.h"
#include "image/PngWriter.h"

namespace pictova {
namespace {

// Signature, IHDR and pHYs chunks, the IDAT chunk's head and CRC, IEND.
constexpr std::size_t kOverhead = 8 + 25 + 21 + 12 + 12;
using png::kMaxChunk;
using png::kSignature;
using png::putChunk;
using png::putUint32;
using png::sealChunk;

// The sides are tested for being positive before the cast, as a negative int would become a huge
// size_t. Widening each side before multiplying keeps the product from overflowing int.
bool validSize(int width, int height) {
  return width > 0 && height > 0 &&
         static_cast<std::size_t>(width) * static_cast<std::size_t>(height) <= PixelBuffer::kMaxPixels;
}

// Grows a buffer to at least `size` bytes; never shrinks it, so memory touched once stays ready.
bool ensureSize(std::vector<std::uint8_t>& buffer, std::size_t size) {
  if (buffer.size() >= size) return true;
  try {
    buffer.resize(size);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

}  // namespace

void CapturePngEncoder::CompressorDeleter::operator()(libdeflate_compressor* compressor) const {
  libdeflate_free_compressor(compressor);
}

// The allocation can fail and leave this null. reserve and both encode methods test for that
// first, and pack relies on their having done so.
CapturePngEncoder::CapturePngEncoder() : compressor_(libdeflate_alloc_compressor(1)) {}

CapturePngEncoder::~CapturePngEncoder() = default;

bool CapturePngEncoder::reserve(int width, int height) {
  if (!compressor_ || !validSize(width, height)) return false;
  // Sized for RGB: 3 bytes a pixel and one filter byte a row. A translucent image takes 4 bytes a
  // pixel, so encode may still have to grow the buffer after a reserve.
  const std::size_t filtered = (static_cast<std::size_t>(width) * 3 + 1) * static_cast<std::size_t>(height);
  const std::size_t bound = libdeflate_zlib_compress_bound(compressor_.get(), filtered);
  if (!ensureSize(filtered_, filtered) || !ensureOutput(kOverhead + bound)) return false;
  // Touch as much of the output as a screen usually needs (half a byte a pixel and more).
  const std::size_t likely = std::min(outSize_, static_cast<std::size_t>(width) * static_cast<std::size_t>(height) / 2);
  std::memset(out_.get(), 0, likely);
  return true;
}

void CapturePngEncoder::release() {
  // Swapping with an empty vector gives the memory back, where clear() would keep it. outSize_ has
  // to return to 0 together with out_, or ensureOutput would report room in a null buffer.
  std::vector<std::uint8_t>().swap(filtered_);
  std::vector<std::uint8_t>().swap(split_);
  out_.reset();
  outSize_ = 0;
}

bool CapturePngEncoder::ensureOutput(std::size_t size) {
  if (outSize_ >= size) return true;
  // The old contents are dropped, not copied, since each file is written from its start. The array
  // is left uninitialised, so the memory stays untouched until used. On failure the old buffer is
  // gone too and outSize_ becomes 0, which lets a later call try again.
  out_.reset(new (std::nothrow) std::uint8_t[size]);
  outSize_ = out_ ? size : 0;
  return out_ != nullptr;
}

std::span<const std::uint8_t> CapturePngEncoder::pack(int width, int height, bool opaque, double scale) {
  // filtered_ can be longer than this image needs after a larger one, so its used size is worked
  // out again and must match the layout encode wrote. An opaque 100 x 50 image gives rows of 301
  // bytes and 15050 bytes in all.
  const std::size_t rowBytes = static_cast<std::size_t>(width) * (opaque ? 3 : 4) + 1;
  const std::size_t filteredSize = rowBytes * static_cast<std::size_t>(height);
  const std::size_t bound = libdeflate_zlib_compress_bound(compressor_.get(), filteredSize);
  if (!ensureOutput(kOverhead + bound)) return {};
  std::uint8_t* out = out_.get();
  std::size_t at = 0;
  std::memcpy(out, kSignature, sizeof kSignature);
  at += sizeof kSignature;

  std::uint8_t header[13];
  putUint32(header, static_cast<std::uint32_t>(width));
  putUint32(header + 4, static_cast<std::uint32_t>(height));
  header[8] = 8;                // bit depth
  header[9] = opaque ? 2 : 6;   // RGB or RGBA
  header[10] = 0;               // deflate
  header[11] = 0;               // adaptive filtering
  header[12] = 0;               // not interlaced
  at += putChunk(out + at, "IHDR", header, sizeof header);

  std::uint8_t density[9];
  // pHYs holds whole pixels per metre and an inch is 0.0254 m: 144 DPI gives 5669.29, stored as
  // 5669.
  const auto perMetre = static_cast<std::uint32_t>(std::lround(captureDPI(scale) / 0.0254));
  putUint32(density, perMetre);
  putUint32(density + 4, perMetre);
  density[8] = 1;  // unit: metre
  at += putChunk(out + at, "pHYs", density, sizeof density);

  // Compress straight into the IDAT chunk's place in the file.
  const std::size_t compressed =
      libdeflate_zlib_compress(compressor_.get(), filtered_.data(), filteredSize, out + at + 8, bound);
  // The stream begins 8 bytes past at, leaving the gap for the chunk's length and type, so a
  // stream that fits one chunk is never copied. A result of 0 means that it did not fit the
  // output.
  if (compressed == 0) return {};
  if (compressed <= kMaxChunk) {
    at += sealChunk(out + at, "IDAT", compressed);
    at += putChunk(out + at, "IEND", nullptr, 0);
    return {out, at};
  }
  // Larger streams go over several IDAT chunks; room for their heads is made in a new buffer.
  const std::size_t chunks = (compressed + kMaxChunk - 1) / kMaxChunk;
  std::vector<std::uint8_t>& split = split_;
  try {
    // Each chunk costs 12 bytes besides its data, for length, type and CRC; the final 12 are the
    // empty IEND chunk.
    split.resize(at + compressed + chunks * 12 + 12);
  } catch (const std::bad_alloc&) {
    return {};
  }
  // The first at bytes are the finished signature, IHDR and pHYs. The stream is still read from
  // out_ while the chunks are laid out, which is why they go to a second buffer.
  std::memcpy(split.data(), out, at);
  const std::uint8_t* stream = out + at + 8;
  std::size_t splitAt = at;
  for (std::size_t offset = 0; offset < compressed; offset += kMaxChunk)
    splitAt += putChunk(split.data() + splitAt, "IDAT", stream + offset, std::min(kMaxChunk, compressed - offset));
  splitAt += putChunk(split.data() + splitAt, "IEND", nullptr, 0);
  split.resize(splitAt);
  return {split.data(), split.size()};
}

std::span<const std::uint8_t> CapturePngEncoder::encode(const BGRXPixels& pixels, double scale) {
  // Rows may be padded, but a stride below 4 bytes a pixel would let each row run into the next
  // and the last one past the end.
  if (!compressor_ || !pixels.data || !validSize(pixels.width, pixels.height) ||
      pixels.stride < static_cast<std::size_t>(pixels.width) * 4)
    return {};
  const int width = pixels.width;
  const std::size_t rowBytes = static_cast<std::size_t>(width) * 3 + 1;
  if (!ensureSize(filtered_, rowBytes * static_cast<std::size_t>(pixels.height))) return {};
  // Filter type 2 (Up): each byte minus the byte above it; the first row is compared with zeros.
  // B, G, R become R, G, B on the way.
  for (int y = 0; y < pixels.height; ++y) {
    const std::uint8_t* current = pixels.data + static_cast<std::size_t>(y) * pixels.stride;
    std::uint8_t* out = filtered_.data() + rowBytes * static_cast<std::size_t>(y);
    *out++ = 2;
    if (y == 0) {
      for (int x = 0; x < width; ++x, out += 3, current += 4) {
        out[0] = current[2];
        out[1] = current[1];
        out[2] = current[0];
      }
      continue;
    }
    const std::uint8_t* above = current - pixels.stride;
    for (int x = 0; x < width; ++x, out += 3, current += 4, above += 4) {
      // The difference wraps modulo 256, as PNG filters require: 5 below 10 is stored as 251, and
      // a decoder gets 5 back from 251 + 10 = 261.
      out[0] = static_cast<std::uint8_t>(current[2] - above[2]);
      out[1] = static_cast<std::uint8_t>(current[1] - above[1]);
      out[2] = static_cast<std::uint8_t>(current[0] - above[0]);
    }
  }
  return pack(width, pixels.height, true, scale);
}

std::span<const std::uint8_t> CapturePngEncoder::encode(const PixelBuffer& image, double scale) {
  if (!compressor_ || !validSize(image.width(), image.height())) return {};
  const int width = image.width();
  const int height = image.height();
  // Up filter as above. Written as RGB while every pixel seen is opaque; the first translucent
  // row starts it over as RGBA.
  const std::size_t rgbRowBytes = static_cast<std::size_t>(width) * 3 + 1;
  if (!ensureSize(filtered_, rgbRowBytes * static_cast<std::size_t>(height))) return {};
  bool opaque = true;
  for (int y = 0; y < height && opaque; ++y) {
    const std::uint8_t* current = image.row(y);
    const std::uint8_t* above = y > 0 ? image.row(y - 1) : nullptr;
    std::uint8_t* out = filtered_.data() + rgbRowBytes * static_cast<std::size_t>(y);
    *out++ = 2;
    std::uint8_t alpha = 0xff;
    for (int x = 0; x < width; ++x, out += 3, current += 4) {
      const std::uint8_t up0 = above ? above[x * 4] : 0;
      const std::uint8_t up1 = above ? above[x * 4 + 1] : 0;
      const std::uint8_t up2 = above ? above[x * 4 + 2] : 0;
      out[0] = static_cast<std::uint8_t>(current[0] - up0);
      out[1] = static_cast<std::uint8_t>(current[1] - up1);
      out[2] = static_cast<std::uint8_t>(current[2] - up2);
      // A single alpha below 255 leaves a zero bit in the running AND, so one test at the end of
      // the row finds it without a branch for each pixel.
      alpha &= current[3];
    }
    opaque = alpha == 0xff;
  }
  if (opaque) return pack(width, height, true, scale);

  const std::size_t rgbaRowBytes = static_cast<std::size_t>(width) * 4 + 1;
  if (!ensureSize(filtered_, rgbaRowBytes * static_cast<std::size_t>(height))) return {};
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* current = image.row(y);
    std::uint8_t* out = filtered_.data() + rgbaRowBytes * static_cast<std::size_t>(y);
    *out++ = 2;
    // Whole strides are filtered here, alpha included, so this relies on rows without padding: the
    // output row has room for width * 4 bytes after its filter byte.
    const std::size_t bytes = image.stride();
    if (y == 0) {
      std::memcpy(out, current, bytes);
    } else {
      const std::uint8_t* above = image.row(y - 1);
      for (std::size_t i = 0; i < bytes; ++i) out[i] = static_cast<std::uint8_t>(current[i] - above[i]);
    }
  }
  return pack(width, height, false, scale);
}

bool writeCapturePngFile(const std::filesystem::path& file, std::span<const std::uint8_t> bytes, std::string* error) {
  auto fail = [&](std::string text) {
    if (error) *error = std::move(text);
    return false;
  };
  if (file.empty()) return fail("no file to write to");
  // O_TRUNC empties an existing file at once, so after a failed write neither its old contents nor
  // the new ones remain.
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return fail("cannot create " + file.string() + ": " + std::strerror(errno));
  // An existing file keeps its mode under O_CREAT; a capture is private whatever was there.
  ::fchmod(fd, 0600);
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t wrote = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) {
      // The reason is taken before close and unlink, since either can change errno.
      const std::string reason = std::strerror(errno);
      ::close(fd);
      ::unlink(file.c_str());
      return fail("cannot write " + file.string() + ": " + reason);
    }
    done += static_cast<std::size_t>(wrote);
  }
  // Some file systems report a failed write only on close, so an error here counts as a failed
  // file too.
  if (::close(fd) != 0) {
    const std::string reason = std::strerror(errno);
    ::unlink(file.c_str());
    return fail("cannot write " + file.string() + ": " + reason);
  }
  return true;
}

}  // namespace pictova
