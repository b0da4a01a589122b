/*
 * Turns the file URI a screenshot portal answered with into decoded pixels and takes the file off
 * the disk. The steps run from cheap to costly: resolve the path, check the file type, read up to
 * a size limit, decode. The first that fails ends the call with its reason, and deletion comes
 * last, so a failure leaves the file where it was.
 */
#include "capture/portal/PortalPicture.h"

#include <sys/stat.h>
#include <unistd.h>

#include <glib.h>

#include "capture/portal/GLibHandles.h"
#include "foundation/Log.h"
#include "image/ImageDecoder.h"

namespace pictova {

namespace {

std::nullopt_t fail(std::string* error, std::string reason) {
  if (error) *error = std::move(reason);
  return std::nullopt;
}

}  // namespace

std::optional<PixelBuffer> takePortalPicture(const std::string& uri, std::string* error) {
  const portal::CharPtr path(g_filename_from_uri(uri.c_str(), nullptr, nullptr));
  if (!path) return fail(error, "the desktop portal gave a picture that is not a local file: " + log::quoted(uri));
  // lstat: a link is not followed, whatever it points at.
  struct stat info {};
  if (lstat(path.get(), &info) != 0 || !S_ISREG(info.st_mode))
    return fail(error, "the desktop portal's picture is not a file we can read: " + log::quoted(path.get()));
  DecodeError readError = DecodeError::unreadable;
  std::string message;
  const auto bytes = readFileBytes(path.get(), kMaxImageFileBytes, &readError, &message);
  if (!bytes) return fail(error, "the desktop portal's picture could not be read: " + message);
  auto decoded = decodeImage(*bytes);
  if (!decoded) return fail(error, "the desktop portal's picture could not be decoded: " + decoded.message);
  // By now the pixels are in memory, so a file that cannot be removed costs a warning and the
  // caller still gets the picture.
  if (unlink(path.get()) != 0) PLOG_WARNING("The portal's capture {} could not be removed", log::quoted(path.get()));
  return std::move(decoded.image->pixels);
}

}  // namespace pictova
