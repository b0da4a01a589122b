#include "image/PngWriter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <libdeflate.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <memory>

#include "foundation/FileNames.h"
#include "foundation/PrivateFolder.h"

namespace pictova {
namespace {

struct CompressorDeleter {
  void operator()(libdeflate_compressor* compressor) const { libdeflate_free_compressor(compressor); }
};

libdeflate_compressor* fastCompressor() {
  // One per thread: a compressor holds its own work memory and is not thread-safe.
  thread_local std::unique_ptr<libdeflate_compressor, CompressorDeleter> compressor(libdeflate_alloc_compressor(1));
  return compressor.get();
}

void putUint32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  out.push_back(static_cast<std::uint8_t>(value >> 24));
  out.push_back(static_cast<std::uint8_t>(value >> 16));
  out.push_back(static_cast<std::uint8_t>(value >> 8));
  out.push_back(static_cast<std::uint8_t>(value));
}

// Appends a chunk whose data is already at out[dataStart, out.size()), after an 8-byte gap left
// for length and type.
void finishChunk(std::vector<std::uint8_t>& out, std::size_t chunkStart, const char type[4]) {
  const std::size_t length = out.size() - chunkStart - 8;
  std::uint8_t* head = out.data() + chunkStart;
  head[0] = static_cast<std::uint8_t>(length >> 24);
  head[1] = static_cast<std::uint8_t>(length >> 16);
  head[2] = static_cast<std::uint8_t>(length >> 8);
  head[3] = static_cast<std::uint8_t>(length);
  std::memcpy(head + 4, type, 4);
  const std::uint32_t crc = libdeflate_crc32(0, head + 4, length + 4);
  putUint32(out, crc);
}

void appendChunk(std::vector<std::uint8_t>& out, const char type[4], const std::uint8_t* data, std::size_t length) {
  const std::size_t start = out.size();
  out.resize(start + 8);
  out.insert(out.end(), data, data + length);
  finishChunk(out, start, type);
}

bool isOpaque(const PixelBuffer& image) {
  const std::uint8_t* p = image.data();
  const std::size_t count = static_cast<std::size_t>(image.width()) * image.height();
  std::uint8_t all = 0xff;
  for (std::size_t i = 0; i < count; ++i) all &= p[4 * i + 3];
  return all == 0xff;
}

// Filter type 2 (Up): each byte minus the byte above it; the first row is compared with zeros.
std::vector<std::uint8_t> filterUp(const PixelBuffer& image, bool opaque) {
  const int width = image.width();
  const int height = image.height();
  const std::size_t channels = opaque ? 3 : 4;
  const std::size_t rowBytes = channels * width + 1;
  std::vector<std::uint8_t> filtered(rowBytes * height);
  std::vector<std::uint8_t> zeros(static_cast<std::size_t>(width) * 4, 0);
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* current = image.row(y);
    const std::uint8_t* above = y > 0 ? image.row(y - 1) : zeros.data();
    std::uint8_t* out = filtered.data() + rowBytes * y;
    *out++ = 2;
    if (opaque) {
      for (int x = 0; x < width; ++x) {
        out[0] = static_cast<std::uint8_t>(current[0] - above[0]);
        out[1] = static_cast<std::uint8_t>(current[1] - above[1]);
        out[2] = static_cast<std::uint8_t>(current[2] - above[2]);
        out += 3;
        current += 4;
        above += 4;
      }
    } else {
      const std::size_t bytes = static_cast<std::size_t>(width) * 4;
      for (std::size_t i = 0; i < bytes; ++i) out[i] = static_cast<std::uint8_t>(current[i] - above[i]);
    }
  }
  return filtered;
}

}  // namespace

int captureDPI(double scale) {
  const double dpi = std::round(72.0 * scale);
  if (!(dpi >= 72)) return 72;  // also catches NaN
  if (dpi > 1e6) return 1000000;
  return static_cast<int>(dpi);
}

std::vector<std::uint8_t> encodeCapturePNG(const PixelBuffer& image, double scale) {
  if (image.empty()) return {};
  const bool opaque = isOpaque(image);
  const std::vector<std::uint8_t> filtered = filterUp(image, opaque);

  libdeflate_compressor* compressor = fastCompressor();
  if (!compressor) return {};
  const std::size_t bound = libdeflate_zlib_compress_bound(compressor, filtered.size());

  std::vector<std::uint8_t> out;
  out.reserve(8 + 25 + 21 + bound + 12 + 12 + 12 * (bound >> 30));
  static constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  out.insert(out.end(), kSignature, kSignature + 8);

  std::uint8_t header[13];
  const auto w = static_cast<std::uint32_t>(image.width());
  const auto h = static_cast<std::uint32_t>(image.height());
  for (int i = 0; i < 4; ++i) {
    header[i] = static_cast<std::uint8_t>(w >> (24 - 8 * i));
    header[4 + i] = static_cast<std::uint8_t>(h >> (24 - 8 * i));
  }
  header[8] = 8;                // bit depth
  header[9] = opaque ? 2 : 6;   // RGB or RGBA
  header[10] = 0;               // deflate
  header[11] = 0;               // adaptive filtering
  header[12] = 0;               // not interlaced
  appendChunk(out, "IHDR", header, sizeof header);

  const auto perMetre = static_cast<std::uint32_t>(std::lround(captureDPI(scale) / 0.0254));
  std::uint8_t density[9];
  for (int i = 0; i < 4; ++i) {
    density[i] = static_cast<std::uint8_t>(perMetre >> (24 - 8 * i));
    density[4 + i] = density[i];
  }
  density[8] = 1;  // unit: metre
  appendChunk(out, "pHYs", density, sizeof density);

  // Compress straight into the IDAT chunk's place in the output.
  const std::size_t chunkStart = out.size();
  out.resize(chunkStart + 8 + bound);
  const std::size_t compressed =
      libdeflate_zlib_compress(compressor, filtered.data(), filtered.size(), out.data() + chunkStart + 8, bound);
  if (compressed == 0) return {};
  out.resize(chunkStart + 8 + compressed);
  constexpr std::size_t kMaxChunk = std::size_t{1} << 30;
  if (compressed <= kMaxChunk) {
    finishChunk(out, chunkStart, "IDAT");
  } else {
    // PNG chunks hold less than 2 GiB; split the stream over several IDAT chunks.
    std::vector<std::uint8_t> stream(out.begin() + static_cast<std::ptrdiff_t>(chunkStart + 8), out.end());
    out.resize(chunkStart);
    for (std::size_t offset = 0; offset < stream.size(); offset += kMaxChunk) {
      appendChunk(out, "IDAT", stream.data() + offset, std::min(kMaxChunk, stream.size() - offset));
    }
  }
  appendChunk(out, "IEND", nullptr, 0);
  return out;
}

bool writePNG(const PixelBuffer& image, double scale, const std::filesystem::path& file, std::string* error) {
  auto fail = [&](std::string text) {
    if (error) *error = std::move(text);
    return false;
  };
  if (file.empty()) return fail("no file to write to");
  const std::vector<std::uint8_t> bytes = encodeCapturePNG(image, scale);
  if (bytes.empty()) return fail(image.empty() ? "the image is empty" : "PNG compression failed");

  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return fail("cannot create " + file.string() + ": " + std::strerror(errno));
  // An existing file keeps its mode under O_CREAT; a capture is private whatever was there.
  ::fchmod(fd, 0600);
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t wrote = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) {
      const std::string reason = std::strerror(errno);
      ::close(fd);
      ::unlink(file.c_str());
      return fail("cannot write " + file.string() + ": " + reason);
    }
    done += static_cast<std::size_t>(wrote);
  }
  if (::close(fd) != 0) {
    const std::string reason = std::strerror(errno);
    ::unlink(file.c_str());
    return fail("cannot write " + file.string() + ": " + reason);
  }
  return true;
}

std::filesystem::path newCaptureFilePath() {
  const std::filesystem::path folder = PrivateFolder::path();
  if (folder.empty()) return {};
  return folder / makeCaptureFileName();
}

}  // namespace pictova
