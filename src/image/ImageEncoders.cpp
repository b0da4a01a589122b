#include "image/ImageEncoders.h"

#include <libdeflate.h>
// jpeglib.h needs size_t and FILE declared first.
#include <cstdio>
#include <jpeglib.h>
#include <jerror.h>

#include <algorithm>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "image/PngChunks.h"

namespace pictova {
namespace {

// Collects encoded bytes up to a limit. Called from inside libjpeg, so it reports failure instead
// of throwing through its frames.
struct OutputBytes {
  std::vector<std::uint8_t> bytes;
  std::size_t limit = 0;

  bool append(const std::uint8_t* data, std::size_t length) {
    if (length > limit - bytes.size()) return false;
    try {
      bytes.insert(bytes.end(), data, data + length);
    } catch (const std::bad_alloc&) {
      return false;
    }
    return true;
  }
};

// Adam7: where each of the seven passes starts and how far apart its pixels are.
struct Adam7Pass {
  int x0, y0, dx, dy;
};
constexpr Adam7Pass kAdam7[7] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                 {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};

inline int paeth(int a, int b, int c) {
  const int p = a + b - c;
  const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  if (pa <= pb && pa <= pc) return a;
  return pb <= pc ? b : c;
}

// A filtered byte read as signed, made positive: what the heuristic below adds up.
inline unsigned weight(int value) {
  const auto byte = static_cast<std::int8_t>(static_cast<std::uint8_t>(value));
  return static_cast<unsigned>(byte < 0 ? -byte : byte);
}

// Appends one filtered row: of the five filters, the one whose bytes, read as signed, add up to
// the least (the usual heuristic; it keeps gradients and flat areas small). The sums are taken
// over every fourth byte, which picks the same filter nearly always at a quarter of the work;
// then only the chosen filter is written.
void appendFilteredRow(const std::uint8_t* row, const std::uint8_t* above, std::size_t length, std::size_t bpp,
                       std::vector<std::uint8_t>& out) {
  unsigned long costs[5] = {};
  for (std::size_t i = 0; i < length; i += 4) {
    const int x = row[i];
    const int a = i >= bpp ? row[i - bpp] : 0;
    const int b = above[i];
    const int c = i >= bpp ? above[i - bpp] : 0;
    costs[0] += weight(x);
    costs[1] += weight(x - a);
    costs[2] += weight(x - b);
    costs[3] += weight(x - (a + b) / 2);
    costs[4] += weight(x - paeth(a, b, c));
  }
  const int best = static_cast<int>(std::min_element(costs, costs + 5) - costs);
  const std::size_t at = out.size();
  out.resize(at + 1 + length);
  std::uint8_t* target = out.data() + at;
  *target++ = static_cast<std::uint8_t>(best);
  const std::size_t lead = std::min(bpp, length);  // the bytes with no pixel to their left
  switch (best) {
    case 0:
      std::memcpy(target, row, length);
      break;
    case 1:
      std::memcpy(target, row, lead);
      for (std::size_t i = lead; i < length; ++i) target[i] = static_cast<std::uint8_t>(row[i] - row[i - bpp]);
      break;
    case 2:
      for (std::size_t i = 0; i < length; ++i) target[i] = static_cast<std::uint8_t>(row[i] - above[i]);
      break;
    case 3:
      for (std::size_t i = 0; i < lead; ++i) target[i] = static_cast<std::uint8_t>(row[i] - above[i] / 2);
      for (std::size_t i = lead; i < length; ++i)
        target[i] = static_cast<std::uint8_t>(row[i] - (row[i - bpp] + above[i]) / 2);
      break;
    default:
      for (std::size_t i = 0; i < lead; ++i) target[i] = static_cast<std::uint8_t>(row[i] - above[i]);
      for (std::size_t i = lead; i < length; ++i)
        target[i] = static_cast<std::uint8_t>(row[i] - paeth(row[i - bpp], above[i], above[i - bpp]));
      break;
  }
}

struct CompressorFree {
  void operator()(libdeflate_compressor* compressor) const { libdeflate_free_compressor(compressor); }
};

struct JpegErrorManager {
  jpeg_error_mgr base;
  std::jmp_buf jump;
};

void jpegError(j_common_ptr info) {
  auto* manager = reinterpret_cast<JpegErrorManager*>(info->err);
  std::longjmp(manager->jump, 1);
}

// A libjpeg destination that hands its buffer to OutputBytes whenever it fills. The bytes have one
// owner whatever happens. (libjpeg's own memory destination frees its first buffer as it grows
// but leaves the caller's pointer on it until compression ends, so after an error the caller
// cannot tell what to free.)
struct JpegDestination {
  jpeg_destination_mgr manager{};
  OutputBytes* out = nullptr;
  JOCTET buffer[64 * 1024];

  static JpegDestination* of(j_compress_ptr cinfo) { return reinterpret_cast<JpegDestination*>(cinfo->dest); }
  static void start(j_compress_ptr cinfo) {
    JpegDestination* self = of(cinfo);
    self->manager.next_output_byte = self->buffer;
    self->manager.free_in_buffer = sizeof self->buffer;
  }
  static boolean flush(j_compress_ptr cinfo) {
    JpegDestination* self = of(cinfo);
    if (!self->out->append(self->buffer, sizeof self->buffer)) ERREXIT(cinfo, JERR_FILE_WRITE);
    start(cinfo);
    return TRUE;
  }
  static void finish(j_compress_ptr cinfo) {
    JpegDestination* self = of(cinfo);
    if (!self->out->append(self->buffer, sizeof self->buffer - self->manager.free_in_buffer)) {
      ERREXIT(cinfo, JERR_FILE_WRITE);
    }
  }
  void attach(j_compress_ptr cinfo, OutputBytes* output) {
    out = output;
    manager.init_destination = start;
    manager.empty_output_buffer = flush;
    manager.term_destination = finish;
    // The manager is the first member, so libjpeg's pointer to it is a pointer to this object.
    cinfo->dest = &manager;
  }
};

bool compressJpeg(jpeg_compress_struct* cinfo, const PixelBuffer& image, int quality, std::uint8_t* line,
                  JpegDestination* destination, OutputBytes* output) {
  auto* manager = reinterpret_cast<JpegErrorManager*>(cinfo->err);
  if (setjmp(manager->jump)) return false;
  jpeg_create_compress(cinfo);
  destination->attach(cinfo, output);
  cinfo->image_width = static_cast<JDIMENSION>(image.width());
  cinfo->image_height = static_cast<JDIMENSION>(image.height());
  cinfo->input_components = 3;
  cinfo->in_color_space = JCS_RGB;
  jpeg_set_defaults(cinfo);
  jpeg_set_quality(cinfo, quality, TRUE);
  jpeg_simple_progression(cinfo);
  jpeg_start_compress(cinfo, TRUE);
  while (cinfo->next_scanline < cinfo->image_height) {
    const std::uint8_t* in = image.row(static_cast<int>(cinfo->next_scanline));
    for (int x = 0; x < image.width(); ++x, in += 4) {
      // Flatten onto white: c' = c·a + 255·(1 − a).
      const unsigned a = in[3];
      for (int c = 0; c < 3; ++c) line[3 * x + c] = static_cast<std::uint8_t>((in[c] * a + 255 * (255 - a) + 127) / 255);
    }
    JSAMPROW row = line;
    jpeg_write_scanlines(cinfo, &row, 1);
  }
  jpeg_finish_compress(cinfo);
  return true;
}

}  // namespace

std::optional<std::vector<std::uint8_t>> encodeInterlacedPNG(const PixelBuffer& image, std::size_t maxBytes) {
  if (image.empty()) return std::nullopt;
  const int width = image.width();
  const int height = image.height();
  std::uint8_t alpha = 0xff;
  const std::size_t pixels = static_cast<std::size_t>(width) * height;
  for (std::size_t i = 0; i < pixels; ++i) alpha &= image.data()[4 * i + 3];
  // An alpha channel that is 255 everywhere says nothing; leaving it out makes the file smaller.
  const bool opaque = alpha == 0xff;
  const int bpp = opaque ? 3 : 4;

  // The seven passes, each a small image of its own whose rows are filtered against the row above
  // in the same pass.
  std::vector<std::uint8_t> filtered;
  std::vector<std::uint8_t> row, above;
  try {
    filtered.reserve(pixels * bpp + static_cast<std::size_t>(height) * 2 + 16);
    for (const Adam7Pass& pass : kAdam7) {
      const int passWidth = width > pass.x0 ? (width - pass.x0 + pass.dx - 1) / pass.dx : 0;
      const int passHeight = height > pass.y0 ? (height - pass.y0 + pass.dy - 1) / pass.dy : 0;
      if (passWidth == 0 || passHeight == 0) continue;
      const std::size_t length = static_cast<std::size_t>(passWidth) * bpp;
      row.assign(length, 0);
      above.assign(length, 0);
      for (int r = 0; r < passHeight; ++r) {
        const std::uint8_t* source = image.row(pass.y0 + r * pass.dy);
        for (int i = 0; i < passWidth; ++i) {
          std::memcpy(&row[static_cast<std::size_t>(i) * bpp], source + 4 * (pass.x0 + i * pass.dx), bpp);
        }
        appendFilteredRow(row.data(), above.data(), length, static_cast<std::size_t>(bpp), filtered);
        std::swap(row, above);
      }
    }
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }

  std::unique_ptr<libdeflate_compressor, CompressorFree> compressor(libdeflate_alloc_compressor(6));
  if (!compressor) return std::nullopt;
  const std::size_t bound = libdeflate_zlib_compress_bound(compressor.get(), filtered.size());
  std::vector<std::uint8_t> stream;
  try {
    stream.resize(bound);
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
  const std::size_t compressed =
      libdeflate_zlib_compress(compressor.get(), filtered.data(), filtered.size(), stream.data(), bound);
  if (compressed == 0) return std::nullopt;

  const std::size_t chunks = (compressed + png::kMaxChunk - 1) / png::kMaxChunk;
  const std::size_t total = sizeof png::kSignature + 25 + compressed + chunks * 12 + 12;
  if (total > maxBytes) return std::nullopt;
  std::vector<std::uint8_t> out;
  try {
    out.resize(total);
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
  std::size_t at = 0;
  std::memcpy(out.data(), png::kSignature, sizeof png::kSignature);
  at += sizeof png::kSignature;
  std::uint8_t header[13];
  png::putUint32(header, static_cast<std::uint32_t>(width));
  png::putUint32(header + 4, static_cast<std::uint32_t>(height));
  header[8] = 8;                // bit depth
  header[9] = opaque ? 2 : 6;   // RGB or RGBA
  header[10] = 0;               // deflate
  header[11] = 0;               // adaptive filtering
  header[12] = 1;               // Adam7
  at += png::putChunk(out.data() + at, "IHDR", header, sizeof header);
  for (std::size_t offset = 0; offset < compressed; offset += png::kMaxChunk) {
    at += png::putChunk(out.data() + at, "IDAT", stream.data() + offset, std::min(png::kMaxChunk, compressed - offset));
  }
  at += png::putChunk(out.data() + at, "IEND", nullptr, 0);
  out.resize(at);
  return out;
}

std::optional<std::vector<std::uint8_t>> encodeJPEG(const PixelBuffer& image, int quality, std::size_t maxBytes) {
  if (image.empty() || image.width() > JPEG_MAX_DIMENSION || image.height() > JPEG_MAX_DIMENSION) return std::nullopt;
  jpeg_compress_struct cinfo{};
  JpegErrorManager manager{};
  cinfo.err = jpeg_std_error(&manager.base);
  manager.base.error_exit = jpegError;
  std::vector<std::uint8_t> line(static_cast<std::size_t>(image.width()) * 3);
  auto destination = std::make_unique<JpegDestination>();
  OutputBytes output;
  output.limit = maxBytes;
  const bool ok = compressJpeg(&cinfo, image, quality, line.data(), destination.get(), &output);
  jpeg_destroy_compress(&cinfo);
  if (!ok) return std::nullopt;
  return std::move(output.bytes);
}

}  // namespace pictova
