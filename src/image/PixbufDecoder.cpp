#include "image/PixbufDecoder.h"

// The backend part of the API declares the type of the still images that loaders of still
// formats hand out as their "animation".
#define GDK_PIXBUF_ENABLE_BACKEND
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "foundation/Log.h"

namespace pictova {
namespace {

struct GObjectDeleter {
  void operator()(gpointer object) const { g_object_unref(object); }
};
struct GErrorDeleter {
  void operator()(GError* error) const { g_error_free(error); }
};

struct SizeCheck {
  bool tooLarge = false;
  std::optional<std::pair<int, int>> scaledFrom;  // the declared size of a vector image drawn smaller
  // Row ranges [first, end) the loader has filled, kept sorted and merged. Loaders fill top-down
  // (or bottom-up for BMP), so this stays a handful of ranges.
  std::map<int, int> filled;

  void addRows(int first, int end) {
    auto next = filled.upper_bound(first);
    if (next != filled.begin()) {
      auto previous = std::prev(next);
      if (previous->second >= first) {
        first = previous->first;
        end = std::max(end, previous->second);
        filled.erase(previous);
      }
    }
    while (next != filled.end() && next->first <= end) {
      end = std::max(end, next->second);
      next = filled.erase(next);
    }
    filled[first] = end;
  }
  bool covers(int height) const {
    return filled.size() == 1 && filled.begin()->first <= 0 && filled.begin()->second >= height;
  }
};

void onAreaUpdated(GdkPixbufLoader*, int, int y, int, int height, gpointer data) {
  if (height > 0) static_cast<SizeCheck*>(data)->addRows(y, y + height);
}

// Vector images have no size of their own: a few bytes can declare any size, and rendering it
// costs time and memory in proportion. They are drawn at most this large, keeping their shape.
constexpr int kMaxVectorSide = 16384;
constexpr std::size_t kMaxVectorPixels = std::size_t{1} << 24;  // 16 megapixels, 64 MiB

bool isVectorFormat(GdkPixbufLoader* loader) {
  GdkPixbufFormat* format = gdk_pixbuf_loader_get_format(loader);
  return format && gdk_pixbuf_format_is_scalable(format);
}

void onSizePrepared(GdkPixbufLoader* loader, int width, int height, gpointer data) {
  auto* check = static_cast<SizeCheck*>(data);
  if (width <= 0 || height <= 0) {
    // A zero size makes the loader stop before it allocates the image.
    gdk_pixbuf_loader_set_size(loader, 0, 0);
    return;
  }
  const double pixels = static_cast<double>(width) * height;
  if (isVectorFormat(loader)) {
    const double factor = std::min({1.0, static_cast<double>(kMaxVectorSide) / std::max(width, height),
                                    std::sqrt(static_cast<double>(kMaxVectorPixels) / pixels)});
    if (factor < 1) {
      check->scaledFrom = {width, height};
      int w = std::max(1, static_cast<int>(std::lround(width * factor)));
      int h = std::max(1, static_cast<int>(std::lround(height * factor)));
      // Rounding may step just over the limits; take a pixel off the longer side then.
      while (w > kMaxVectorSide || h > kMaxVectorSide || static_cast<std::size_t>(w) * h > kMaxVectorPixels) {
        (w >= h ? w : h) -= 1;
      }
      gdk_pixbuf_loader_set_size(loader, w, h);
    }
    return;
  }
  if (pixels > static_cast<double>(PixelBuffer::kMaxPixels)) {
    check->tooLarge = true;
    gdk_pixbuf_loader_set_size(loader, 0, 0);
  }
}

// Animations (GIF) hand out their first frame composed onto the canvas, and report updates in
// the frame's own rectangle; the loader reports missing data itself. Other loaders fill the
// image they hand out row by row, which the area updates record.
bool isAnimation(GdkPixbufLoader* loader) {
  GdkPixbufAnimation* animation = gdk_pixbuf_loader_get_animation(loader);
  return animation && !G_TYPE_CHECK_INSTANCE_TYPE(animation, gdk_pixbuf_non_anim_get_type());
}

std::uint32_t readLittleEndian32(const std::uint8_t* bytes) {
  return std::uint32_t{bytes[0]} | std::uint32_t{bytes[1]} << 8 | std::uint32_t{bytes[2]} << 16 |
         std::uint32_t{bytes[3]} << 24;
}

// The BMP loader sets aside memory for everything up to the offset of the pixels that the file
// header declares, before it checks anything: a 500-byte file declaring its pixels at 4 GB
// reserves 4 GB. A file that ends before its headers or its pixels begin is cut short anyway.
bool bmpEndsBeforeItsPixels(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < 2 || bytes[0] != 'B' || bytes[1] != 'M') return false;
  if (bytes.size() < 18) return true;
  const std::uint64_t pixelsAt = readLittleEndian32(bytes.data() + 10);
  const std::uint64_t headersEnd = 14 + std::uint64_t{readLittleEndian32(bytes.data() + 14)};
  return pixelsAt > bytes.size() || headersEnd > bytes.size();
}

}  // namespace

DecodeResult decodeWithPixbuf(std::span<const std::uint8_t> bytes) {
  if (bmpEndsBeforeItsPixels(bytes)) {
    return DecodeResult::failure(DecodeError::truncated, "the BMP data ends before its pixels begin");
  }
  std::unique_ptr<GdkPixbufLoader, GObjectDeleter> loader(gdk_pixbuf_loader_new());
  SizeCheck check;
  g_signal_connect(loader.get(), "size-prepared", G_CALLBACK(onSizePrepared), &check);
  g_signal_connect(loader.get(), "area-updated", G_CALLBACK(onAreaUpdated), &check);

  GError* rawError = nullptr;
  // Fed in pieces so that a refused size stops the loader before it reads the rest.
  constexpr std::size_t kPiece = 256 * 1024;
  bool ok = true;
  for (std::size_t offset = 0; offset < bytes.size() && ok && !check.tooLarge; offset += kPiece) {
    const std::size_t length = std::min(kPiece, bytes.size() - offset);
    ok = gdk_pixbuf_loader_write(loader.get(), bytes.data() + offset, length, &rawError);
  }
  std::unique_ptr<GError, GErrorDeleter> writeError(rawError);
  rawError = nullptr;
  const bool closed = gdk_pixbuf_loader_close(loader.get(), ok ? &rawError : nullptr);
  std::unique_ptr<GError, GErrorDeleter> closeError(rawError);

  if (check.tooLarge) return DecodeResult::failure(DecodeError::tooLarge, "the image has more pixels than allowed");
  if (!ok || !closed) {
    const GError* error = writeError ? writeError.get() : closeError.get();
    std::string message = error ? error->message : "the image cannot be decoded";
    const bool truncated = ok && !closed && error && error->domain == GDK_PIXBUF_ERROR &&
                           error->code == GDK_PIXBUF_ERROR_CORRUPT_IMAGE &&
                           std::strstr(error->message, "premature") != nullptr;
    if (error && error->domain == GDK_PIXBUF_ERROR && error->code == GDK_PIXBUF_ERROR_INSUFFICIENT_MEMORY) {
      return DecodeResult::failure(DecodeError::tooLarge, message);
    }
    return DecodeResult::failure(truncated ? DecodeError::truncated : DecodeError::corrupt, message);
  }

  GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader.get());
  if (!pixbuf) return DecodeResult::failure(DecodeError::corrupt, "the image cannot be decoded");
  // Some loaders hand out a partly filled image when the data ends early; a screenshot with a
  // grey band is not what the user saved, so say so instead. The rows are those of the image as
  // the loader made it, before any rotation.
  if (!isAnimation(loader.get()) && !check.covers(gdk_pixbuf_get_height(pixbuf))) {
    return DecodeResult::failure(DecodeError::truncated, "the image data ends early");
  }
  if (check.scaledFrom) {
    PLOG_INFO("vector image of {}x{} drawn at {}x{}", check.scaledFrom->first, check.scaledFrom->second,
              gdk_pixbuf_get_width(pixbuf), gdk_pixbuf_get_height(pixbuf));
  }
  // Honour the EXIF orientation of photos the way image viewers do.
  std::unique_ptr<GdkPixbuf, GObjectDeleter> oriented(gdk_pixbuf_apply_embedded_orientation(pixbuf));
  if (oriented) pixbuf = oriented.get();
  const int width = gdk_pixbuf_get_width(pixbuf);
  const int height = gdk_pixbuf_get_height(pixbuf);
  const int channels = gdk_pixbuf_get_n_channels(pixbuf);
  const bool hasAlpha = gdk_pixbuf_get_has_alpha(pixbuf);
  if (gdk_pixbuf_get_colorspace(pixbuf) != GDK_COLORSPACE_RGB || gdk_pixbuf_get_bits_per_sample(pixbuf) != 8 ||
      channels != (hasAlpha ? 4 : 3)) {
    return DecodeResult::failure(DecodeError::corrupt, "unsupported pixel layout");
  }
  auto buffer = PixelBuffer::create(width, height);
  if (!buffer) return DecodeResult::failure(DecodeError::tooLarge, "the image has more pixels than allowed");

  const guint8* source = gdk_pixbuf_read_pixels(pixbuf);
  const int stride = gdk_pixbuf_get_rowstride(pixbuf);
  for (int y = 0; y < height; ++y) {
    const guint8* in = source + static_cast<std::size_t>(y) * stride;
    std::uint8_t* out = buffer->row(y);
    if (hasAlpha) {
      std::memcpy(out, in, static_cast<std::size_t>(width) * 4);
    } else {
      for (int x = 0; x < width; ++x) {
        out[4 * x] = in[3 * x];
        out[4 * x + 1] = in[3 * x + 1];
        out[4 * x + 2] = in[3 * x + 2];
        out[4 * x + 3] = 0xff;
      }
    }
  }

  DecodedImage image;
  image.pixels = std::move(*buffer);
  applyDensity(image, 72);
  DecodeResult result;
  result.image = std::move(image);
  return result;
}

}  // namespace pictova
