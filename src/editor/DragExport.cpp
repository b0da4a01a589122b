/*
 * Names and writes the file that a drag hands over. writeDragFile applies dragFileName itself, so
 * a caller passes the export name as it is, and the extension and the encoding follow the same
 * compression flag. Failures come back as nullopt, with the reason when an error string was
 * supplied.
 */
#include "editor/DragExport.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "foundation/FileNames.h"
#include "image/ImageEncoders.h"

namespace pictova::DragExport {

bool compressionRequested(bool compressionSetting, bool optionKeyAlone) { return compressionSetting != optionKeyAlone; }

std::string dragFileName(std::string exportFileName, bool compression) {
  if (!compression) return exportFileName;
  // "png-shot.png" becomes "jpg-shot.jpg"; each search resumes after the three characters just
  // replaced.
  for (std::size_t at = exportFileName.find("png"); at != std::string::npos; at = exportFileName.find("png", at + 3)) {
    exportFileName.replace(at, 3, "jpg");
  }
  return exportFileName;
}

std::string defaultDragFileName() { return makeFileName(std::nullopt, std::nullopt, "png"); }

std::optional<std::filesystem::path> writeDragFile(const PixelBuffer& image, const std::string& fileName,
                                                   bool compression, const std::filesystem::path& folder,
                                                   std::string* error) {
  auto fail = [&](std::string reason) -> std::optional<std::filesystem::path> {
    if (error) *error = std::move(reason);
    return std::nullopt;
  };
  // Only the last component: a name can never place the file outside the folder.
  const auto name = std::filesystem::path(dragFileName(fileName, compression)).filename();
  if (name.empty() || name == "." || name == "..") return fail("the file name is empty");
  if (folder.empty()) return fail("no private folder for the dragged file");
  const auto encoded = compression ? encodeJPEG(image) : encodeInterlacedPNG(image);
  if (!encoded) return fail("the image could not be encoded");
  const auto file = folder / name;
  // O_NOFOLLOW makes the open fail when the name is a symbolic link, and O_TRUNC empties an
  // earlier file of the same name.
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return fail(std::strerror(errno));
  std::size_t written = 0;
  // A write may take fewer bytes than offered, so the loop continues from the count reached; one
  // interrupted by a signal is repeated.
  while (written < encoded->size()) {
    const ssize_t n = ::write(fd, encoded->data() + written, encoded->size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // Copied before close, which may change errno.
      const std::string reason = std::strerror(errno);
      ::close(fd);
      return fail(reason);
    }
    written += static_cast<std::size_t>(n);
  }
  if (::close(fd) != 0) return fail(std::strerror(errno));
  return file;
}

}  // namespace pictova::DragExport
