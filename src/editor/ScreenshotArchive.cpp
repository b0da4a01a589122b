/*
 * Writes finished images as PNG files into the output folder on a background thread and reports
 * each outcome through the main queue. The calling thread settles the folder, the bare file name
 * and the early refusals. The queued task then creates the folder, looks for an existing file,
 * encodes when no PNG was handed in, and writes. Tasks run in the order they were asked for, so
 * the existence check of one sees the file written by the one before.
 */
#include "editor/ScreenshotArchive.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "editor/ExportImageFile.h"
#include "foundation/Log.h"
#include "foundation/MainQueue.h"
#include "foundation/SettingsStore.h"

namespace pictova {
namespace {

// Creates the folder (private to the user) and the folders above it; an error text on failure.
std::optional<std::string> createFolder(const std::filesystem::path& folder) {
  std::error_code ec;
  if (std::filesystem::is_directory(folder, ec)) return std::nullopt;
  if (folder.has_parent_path()) {
    std::filesystem::create_directories(folder.parent_path(), ec);
    if (ec) return ec.message();
  }
  // Only this last folder gets mode 0700; those above it get the default permissions of
  // create_directories. EEXIST is no failure, as the folder may have appeared since the check.
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return std::strerror(errno);
  return std::nullopt;
}

}  // namespace

ScreenshotArchive::ScreenshotArchive(const SettingsStore& settings, MainQueue& mainQueue)
    : settings_(settings), mainQueue_(mainQueue), writer_("archive-writer") {}

ScreenshotArchive::~ScreenshotArchive() = default;

std::filesystem::path ScreenshotArchive::outputFolder(const SettingsStore& settings) {
  return std::filesystem::path(settings.readString("settings.screenshot-path", "")) / "Output";
}

void ScreenshotArchive::saveToArchives(EditorImage image, const std::string& fileName, bool override,
                                       Completion completion, EncodedPNG png) {
  const std::filesystem::path folder = outputFolder(settings_);
  // Only the last component: no name places a file outside the archive.
  const std::filesystem::path name = std::filesystem::path(fileName).filename();
  // The answer holds the queue by pointer, so the queue must outlive the writes still running when
  // writer_ is destroyed.
  MainQueue* queue = &mainQueue_;
  auto answer = [queue, completion = std::move(completion)](std::optional<std::filesystem::path> file) {
    if (completion) queue->post([completion, file = std::move(file)] { completion(file); });
  };
  // "shots/a.png" was cut to "a.png", but "shots/" has an empty last component and is refused
  // here.
  if (!image || name.empty() || name == "." || name == "..") {
    PLOG_ERROR("nothing to archive under \"{}\"", fileName);
    answer(std::nullopt);
    return;
  }
  writer_.async([image = std::move(image), png = std::move(png), folder, name, override, answer] {
    if (auto problem = createFolder(folder)) PLOG_ERROR("fail to create output dir: {}", *problem);
    const auto file = folder / name;
    std::error_code ec;
    // Looked up before encoding, so a kept file costs no encoding. An error from exists() reads as
    // false and the write goes ahead.
    if (!override && std::filesystem::exists(file, ec)) {
      PLOG_INFO("archive keeps the existing {}", file.string());
      answer(std::nullopt);
      return;
    }
    std::optional<std::vector<std::uint8_t>> encoded;
    if (!png) encoded = ExportImageFile::encode(*image, ExportImageFormat::png);
    if (!png && !encoded) {
      PLOG_ERROR("no PNG encoding of the image to archive; skipped");
      answer(std::nullopt);
      return;
    }
    const auto written = ExportImageFile::writeEncoded(png ? *png : *encoded, file);
    if (!written) {
      PLOG_ERROR("archive image failed {}: {}", file.string(), *written.error);
      answer(std::nullopt);
      return;
    }
    PLOG_INFO("archived {}", file.string());
    answer(file);
  });
}

}  // namespace pictova
