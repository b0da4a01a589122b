#include "image/ImageEncoders.h"

#include <png.h>
// jpeglib.h needs size_t and FILE declared first.
#include <cstdio>
#include <jpeglib.h>
#include <jerror.h>

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <memory>
#include <new>

namespace pictova {
namespace {

// Collects encoded bytes up to a limit. Called from inside libpng and libjpeg, so it reports
// failure instead of throwing through their frames.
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

void appendBytes(png_structp png, png_bytep data, png_size_t length) {
  if (!static_cast<OutputBytes*>(png_get_io_ptr(png))->append(data, length)) png_error(png, "output too large");
}

void flushNothing(png_structp) {}

void pngError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void pngWarning(png_structp, png_const_charp) {}

struct PngWriteHandles {
  png_structp png = nullptr;
  png_infop info = nullptr;
  ~PngWriteHandles() { png_destroy_write_struct(&png, info ? &info : nullptr); }
};

// No object with a destructor lives in this frame, so a libpng error can jump out of it.
bool writeInterlaced(png_structp png, png_infop info, const PixelBuffer& image, bool opaque, OutputBytes* out,
                     std::vector<png_bytep>* rows) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_write_fn(png, out, appendBytes, flushNothing);
  png_set_IHDR(png, info, static_cast<png_uint_32>(image.width()), static_cast<png_uint_32>(image.height()), 8,
               opaque ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_ADAM7,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  // An alpha channel that is 255 everywhere says nothing; leaving it out makes the file smaller.
  if (opaque) png_set_filler(png, 0, PNG_FILLER_AFTER);
  png_write_image(png, rows->data());
  png_write_end(png, info);
  return true;
}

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
  PngWriteHandles handles;
  handles.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, pngError, pngWarning);
  if (!handles.png) return std::nullopt;
  handles.info = png_create_info_struct(handles.png);
  if (!handles.info) return std::nullopt;
  OutputBytes out;
  out.limit = maxBytes;
  out.bytes.reserve(std::min(maxBytes, image.byteSize() / 4));
  std::vector<png_bytep> rows(static_cast<std::size_t>(image.height()));
  for (int y = 0; y < image.height(); ++y) rows[y] = const_cast<png_bytep>(image.row(y));
  std::uint8_t alpha = 0xff;
  const std::size_t pixels = static_cast<std::size_t>(image.width()) * image.height();
  for (std::size_t i = 0; i < pixels; ++i) alpha &= image.data()[4 * i + 3];
  if (!writeInterlaced(handles.png, handles.info, image, alpha == 0xff, &out, &rows)) return std::nullopt;
  return std::move(out.bytes);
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
