/*
 * Turns image bytes or a file into a decoded bitmap, and a density into a point size. A file is
 * read whole under a size limit, then its leading bytes choose between the PNG decoder and
 * gdk-pixbuf. Failures come back as an error code with a short text, which decoding from a file
 * passes on unchanged.
 */
#include "image/ImageDecoder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

#include "image/PixbufDecoder.h"
#include "image/PngDecoder.h"

namespace pictova {
namespace {

// Closes the descriptor on every way out of the read, early failures included; a negative one from
// a failed open is left alone.
struct FileCloser {
  int fd;
  ~FileCloser() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

const char* decodeErrorName(DecodeError error) {
  switch (error) {
    case DecodeError::unreadable: return "unreadable";
    case DecodeError::empty: return "empty";
    case DecodeError::truncated: return "truncated";
    case DecodeError::corrupt: return "corrupt";
    case DecodeError::tooLarge: return "too large";
  }
  return "unknown";
}

// The pixel buffer must already be in place, as its size is the input. At 144 dpi, 800 pixels
// become 400 points and the scale is 2.
void applyDensity(DecodedImage& image, double dpi) {
  // Below 1 dpi or above 100 pixels a point the metadata is nonsense; such files are shown at
  // one pixel per point rather than as a speck or a poster.
  if (!std::isfinite(dpi) || dpi < 1 || dpi > 7200) dpi = 72;
  // Densities are stored in pixels per metre; 144 dpi reads back as 143.99, so round to whole dpi.
  dpi = std::max(1.0, std::round(dpi));
  const double pointsPerPixel = 72.0 / dpi;
  image.pointWidth = image.pixels.width() * pointsPerPixel;
  image.pointHeight = image.pixels.height() * pointsPerPixel;
  // The floor of one point matters for tiny images: 1 pixel at 144 dpi is 0.5 points wide, yet
  // gets scale 1, not 2.
  image.scale = image.pixels.width() / std::max(image.pointWidth, 1.0);
}

std::optional<std::vector<std::uint8_t>> readFileBytes(const std::filesystem::path& file, std::uintmax_t limit,
                                                       DecodeError* error, std::string* message) {
  auto fail = [&](DecodeError reason, std::string text) -> std::optional<std::vector<std::uint8_t>> {
    if (error) *error = reason;
    if (message) *message = std::move(text);
    return std::nullopt;
  };
  FileCloser file_{::open(file.c_str(), O_RDONLY | O_CLOEXEC)};
  if (file_.fd < 0) return fail(DecodeError::unreadable, std::string("cannot open: ") + std::strerror(errno));
  struct stat info {};
  // Asking the open descriptor, not the path, ties type and size to the very file being read.
  if (::fstat(file_.fd, &info) != 0) return fail(DecodeError::unreadable, std::string("cannot stat: ") + std::strerror(errno));
  if (!S_ISREG(info.st_mode)) return fail(DecodeError::unreadable, "not a regular file");
  if (static_cast<std::uintmax_t>(info.st_size) > limit) return fail(DecodeError::tooLarge, "the file is too large");

  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(info.st_size));
  std::size_t done = 0;
  // One read may deliver less than asked, so the next continues where it stopped; an interruption
  // by a signal is retried.
  while (done < bytes.size()) {
    const ssize_t got = ::read(file_.fd, bytes.data() + done, bytes.size() - done);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return fail(DecodeError::unreadable, std::string("cannot read: ") + std::strerror(errno));
    if (got == 0) break;  // the file shrank while we read it
    done += static_cast<std::size_t>(got);
  }
  bytes.resize(done);
  return bytes;
}

DecodeResult decodeImage(std::span<const std::uint8_t> bytes) {
  if (bytes.empty()) return DecodeResult::failure(DecodeError::empty, "no image data");
  if (hasPNGSignature(bytes)) return decodePNG(bytes);
  return decodeWithPixbuf(bytes);
}

DecodeResult decodeImageFile(const std::filesystem::path& file, std::vector<std::uint8_t>* fileBytes) {
  DecodeError error = DecodeError::unreadable;
  std::string message;
  auto bytes = readFileBytes(file, kMaxImageFileBytes, &error, &message);
  if (!bytes) return DecodeResult::failure(error, message);
  DecodeResult result = decodeImage(*bytes);
  // Moved only after decoding, which reads from these bytes; the caller gets them even when
  // decoding failed.
  if (fileBytes) *fileBytes = std::move(*bytes);
  return result;
}

}  // namespace pictova
