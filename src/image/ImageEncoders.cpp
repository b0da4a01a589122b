#include "image/ImageEncoders.h"

#include <png.h>
// jpeglib.h needs size_t and FILE declared first.
#include <cstdio>
#include <jpeglib.h>

#include <csetjmp>
#include <cstdlib>
#include <cstring>

namespace pictova {
namespace {

void appendBytes(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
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
bool writeInterlaced(png_structp png, png_infop info, const PixelBuffer& image, std::vector<std::uint8_t>* out,
                     std::vector<png_bytep>* rows) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_write_fn(png, out, appendBytes, flushNothing);
  png_set_IHDR(png, info, static_cast<png_uint_32>(image.width()), static_cast<png_uint_32>(image.height()), 8,
               PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_ADAM7, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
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

struct JpegOutput {
  unsigned char* data = nullptr;
  unsigned long size = 0;
  ~JpegOutput() { std::free(data); }
};

bool compressJpeg(jpeg_compress_struct* cinfo, const PixelBuffer& image, int quality, std::uint8_t* line,
                  JpegOutput* output) {
  auto* manager = reinterpret_cast<JpegErrorManager*>(cinfo->err);
  if (setjmp(manager->jump)) return false;
  jpeg_create_compress(cinfo);
  jpeg_mem_dest(cinfo, &output->data, &output->size);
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

std::optional<std::vector<std::uint8_t>> encodeInterlacedPNG(const PixelBuffer& image) {
  if (image.empty()) return std::nullopt;
  PngWriteHandles handles;
  handles.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, pngError, pngWarning);
  if (!handles.png) return std::nullopt;
  handles.info = png_create_info_struct(handles.png);
  if (!handles.info) return std::nullopt;
  std::vector<std::uint8_t> out;
  out.reserve(image.byteSize() / 4);
  std::vector<png_bytep> rows(static_cast<std::size_t>(image.height()));
  for (int y = 0; y < image.height(); ++y) rows[y] = const_cast<png_bytep>(image.row(y));
  if (!writeInterlaced(handles.png, handles.info, image, &out, &rows)) return std::nullopt;
  return out;
}

std::optional<std::vector<std::uint8_t>> encodeJPEG(const PixelBuffer& image, int quality) {
  if (image.empty() || image.width() > JPEG_MAX_DIMENSION || image.height() > JPEG_MAX_DIMENSION) return std::nullopt;
  jpeg_compress_struct cinfo{};
  JpegErrorManager manager{};
  cinfo.err = jpeg_std_error(&manager.base);
  manager.base.error_exit = jpegError;
  std::vector<std::uint8_t> line(static_cast<std::size_t>(image.width()) * 3);
  JpegOutput output;
  const bool ok = compressJpeg(&cinfo, image, quality, line.data(), &output);
  jpeg_destroy_compress(&cinfo);
  if (!ok || !output.data) return std::nullopt;
  return std::vector<std::uint8_t>(output.data, output.data + output.size);
}

}  // namespace pictova
