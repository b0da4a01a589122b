/*
 * Encodes an image and writes the bytes to a file, reporting each failure as a result instead of
 * an exception of its own. Encoding comes first, so an image that cannot be encoded never touches
 * the disk. The folder is then examined before the atomic write, because that allows a clearer
 * message than the write's own error.
 */
#include "editor/ExportImageFile.h"

#include <unistd.h>

#include <cerrno>
#include <string_view>
#include <system_error>

#include "foundation/AtomicFile.h"
#include "image/ImageEncoders.h"

namespace pictova::ExportImageFile {
namespace {

ImageFileWrite failure(std::string error) {
  ImageFileWrite result;
  result.error = std::move(error);
  return result;
}

// Why nothing can be written into the folder, in words for the user; none when it looks usable.
std::optional<std::string> folderProblem(const std::filesystem::path& folder) {
  std::error_code ec;
  const auto status = std::filesystem::status(folder, ec);
  if (!std::filesystem::exists(status)) return "The folder “" + folder.string() + "” doesn’t exist.";
  if (!std::filesystem::is_directory(status)) return "“" + folder.string() + "” is not a folder.";
  // Only a plain refusal of permission is worded here. When access fails for another reason, the
  // write is still tried and its error text is reported.
  if (::access(folder.c_str(), W_OK | X_OK) != 0 && errno == EACCES) {
    return "You don’t have permission to save in the folder “" + folder.string() + "”.";
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::vector<std::uint8_t>> encode(const PixelBuffer& image, ExportImageFormat format) {
  return format == ExportImageFormat::jpeg ? encodeJPEG(image) : encodeInterlacedPNG(image);
}

ImageFileWrite write(const PixelBuffer& image, const std::filesystem::path& path, ExportImageFormat format) {
  const auto encoded = encode(image, format);
  if (!encoded) {
    ImageFileWrite result = failure("The image could not be encoded.");
    // Lets the caller tell this failure from a folder or write problem, which sets only the error
    // text.
    result.encodingFailed = true;
    return result;
  }
  return writeEncoded(*encoded, path);
}

ImageFileWrite writeEncoded(std::span<const std::uint8_t> bytes, const std::filesystem::path& path) {
  // A path that ends in a slash has an empty file name.
  if (path.filename().empty()) return failure("The file name is empty.");
  // A bare name such as "shot.png" has no parent path, so the current folder is the one to check.
  const auto folder = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
  if (auto problem = folderProblem(folder)) return failure(*problem);
  std::string error;
  const std::string_view contents(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  // The result names the file only after the write succeeded; until then just the error is filled
  // in.
  if (!writeFileAtomically(path, contents, kFileMode, &error)) return failure(error);
  ImageFileWrite result;
  result.file = path;
  result.bytes = bytes.size();
  return result;
}

}  // namespace pictova::ExportImageFile
