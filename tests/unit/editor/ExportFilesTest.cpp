// The export's file helpers on real files: names from the template, encoded images written
// atomically and privately, the archive folder.

#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <regex>
#include <thread>

#include <gtest/gtest.h>

#include "FakePageView.h"
#include "editor/ExportFileName.h"
#include "editor/ExportImageFile.h"
#include "editor/ScreenshotArchive.h"
#include "foundation/FileNames.h"
#include "foundation/ManualMainQueue.h"
#include "foundation/SettingsStore.h"
#include "image/ImageDecoder.h"
#include "support/TestEnvironment.h"

namespace pictova::testing {
namespace {

// A picture whose every channel matters, opaque so that JPEG keeps its shape.
EditorImage gradient(int width = 29, int height = 17) {
  // At the default size the largest values are 28 * 8 = 224 and 16 * 14 = 224, so red and green
  // rise without wrapping. Larger pictures wrap at 256, which does no harm because they are
  // compared with themselves or only need to be big.
  auto pixels = PixelBuffer::create(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      std::uint8_t* p = pixels->pixel(x, y);
      p[0] = static_cast<std::uint8_t>(x * 8);
      p[1] = static_cast<std::uint8_t>(y * 14);
      p[2] = 90;
      p[3] = 255;
    }
  }
  return std::make_shared<const PixelBuffer>(std::move(*pixels));
}

unsigned modeOf(const std::filesystem::path& path) {
  struct stat info {};
  // EXPECT is used because ASSERT cannot return from a function with a result. If stat fails, the
  // zeroed info gives mode 0, which matches none of the expected modes.
  EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
  // The mask drops the file type bits and keeps the permissions together with the setuid, setgid
  // and sticky bits.
  return info.st_mode & 07777;
}

std::vector<std::filesystem::path> filesIn(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) files.push_back(entry.path().filename());
  // Directory iteration has no fixed order, so the names are sorted before they are compared with
  // a list.
  std::sort(files.begin(), files.end());
  return files;
}

// Runs the queue until the condition holds; false when the writer thread never answered.
bool runUntil(ManualMainQueue& queue, const std::function<bool()>& condition) {
  // The limit is in real time, because the manual queue's clock says nothing about how long a
  // writer thread takes.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < deadline) {
    // Work waiting in the queue runs here, on the test's own thread, and the condition is checked
    // right after it.
    queue.runUntilIdle();
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

TEST(ExportFileNameTest, TheTemplateGivesTheNameAndTheTitleFollows) {
  // 2026-03-04 05:06:07 local time.
  std::tm local{};
  // Years count from 1900 and months from 0, so 126 and 2 mean March 2026.
  local.tm_year = 126;
  local.tm_mon = 2;
  local.tm_mday = 4;
  local.tm_hour = 5;
  local.tm_min = 6;
  local.tm_sec = 7;
  // A negative value lets mktime find out whether daylight saving applies, so the hour stays 5 in
  // the machine's own time zone.
  local.tm_isdst = -1;
  const auto time = std::chrono::system_clock::from_time_t(std::mktime(&local));
  // The shape of a random UUID in capitals: the third group starts with the version digit 4, the
  // fourth with 8, 9, A or B.
  const std::string uuid = "[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}";
  struct Case {
    bool enabled;
    std::string nameTemplate;
    std::string expected;  // a regular expression
  };
  // A disabled template is ignored and the standard name is used. The suffix is added unless the
  // name already ends in .png in lower case, so photo.PNG becomes photo.PNG.png and an empty
  // template gives just .png. Slashes are kept, so the result can hold a folder part. The
  // back-reference in the last row requires both {uuid} marks to get the same value.
  const Case cases[] = {
      {false, "Shot {uuid}", R"(Pictova-2026-03-04-05\.06\.07\.png)"},
      {true, "Pictova-{datetime}", R"(Pictova-2026-03-04-05\.06\.07\.png)"},
      {true, "Shot {uuid}", "Shot " + uuid + R"(\.png)"},
      {true, "already.png", R"(already\.png)"},
      {true, "{datetime}/{datetime}.png", R"(2026-03-04-05\.06\.07/2026-03-04-05\.06\.07\.png)"},
      {true, "photo.PNG", R"(photo\.PNG\.png)"},
      {true, "", R"(\.png)"},
      {true, "{uuid}-{uuid}", "(" + uuid + ")-\\1\\.png"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.nameTemplate);
    const std::string name = ExportFileName::fromTemplate(c.enabled, c.nameTemplate, time);
    EXPECT_TRUE(std::regex_match(name, std::regex(c.expected))) << name;
  }

  ScopedHome home;
  SettingsStore settings(home.configHome() / "pictova" / "settings.json");
  // Nothing is set in this fresh store yet, so the default name comes out as for a disabled
  // template.
  EXPECT_EQ(ExportFileName::defaultFileName(settings, time), "Pictova-2026-03-04-05.06.07.png");
  settings.set("settings.enable-default-file-name", true);
  settings.set("settings.default-file-name", std::string("Board {datetime}"));
  EXPECT_EQ(ExportFileName::defaultFileName(settings, time), "Board 2026-03-04-05.06.07.png");
  EXPECT_TRUE(std::regex_match(ExportFileName::windowTitle("a.png"), std::regex(R"(a\.png - Pictova \d+\.\d+\.\d+)")));
}

TEST(ExportFileNameTest, SuffixesForSaveAsAndCompression) {
  struct Case {
    std::filesystem::path chosen, png, jpg;
  };
  // Only .png counts as a suffix to keep: shot.jpeg becomes shot.jpeg.png, and compressing swaps
  // the last suffix to give shot.jpeg.jpg. A dot in a folder name, as in /d.x/shot, must not be
  // taken for a suffix.
  const Case cases[] = {
      {"/d/shot", "/d/shot.png", "/d/shot.jpg"},
      {"/d/shot.png", "/d/shot.png", "/d/shot.jpg"},
      {"/d/shot.jpeg", "/d/shot.jpeg.png", "/d/shot.jpeg.jpg"},
      {"/d.x/shot", "/d.x/shot.png", "/d.x/shot.jpg"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.chosen);
    const auto png = ExportFileName::withPngSuffix(c.chosen);
    EXPECT_EQ(png, c.png);
    EXPECT_EQ(ExportFileName::compressedPath(png), c.jpg);
  }
}

TEST(ExportImageFileTest, WritesDecodableFilesPrivatelyAndReplacesWhole) {
  ScopedHome home;
  const auto folder = home.home() / "Screenshots";
  std::filesystem::create_directories(folder);
  const EditorImage image = gradient();
  struct Case {
    ExportImageFormat format;
    const char* name;
  };
  for (const Case c : {Case{ExportImageFormat::png, "a.png"}, Case{ExportImageFormat::jpeg, "a.jpg"}}) {
    SCOPED_TRACE(c.name);
    const auto path = folder / c.name;
    std::ofstream(path) << "an older, longer file that must go entirely......................";
    const ImageFileWrite written = ExportImageFile::write(*image, path, c.format);
    // The error is read only when the assertion fails, since a successful write has none to read.
    ASSERT_TRUE(written) << *written.error;
    EXPECT_EQ(written.file, path);
    EXPECT_EQ(written.bytes, std::filesystem::file_size(path));
    // The old file was made with the ordinary default mode, so its permissions must not carry over
    // to the new one.
    EXPECT_EQ(modeOf(path), 0600u);
    std::vector<std::uint8_t> bytes;
    const DecodeResult decoded = decodeImageFile(path, &bytes);
    ASSERT_TRUE(decoded) << decoded.message;
    EXPECT_EQ(decoded.image->pixels.width(), image->width());
    EXPECT_EQ(decoded.image->pixels.height(), image->height());
    // PNG is lossless, so each pixel must come back. JPEG is not, so beyond the size only its
    // opening marker FF D8 is checked.
    if (c.format == ExportImageFormat::png) {
      EXPECT_EQ(decoded.image->pixels, *image);
    } else {
      EXPECT_EQ(bytes.at(0), 0xFF);
      EXPECT_EQ(bytes.at(1), 0xD8);
    }
  }
  EXPECT_EQ(filesIn(folder), (std::vector<std::filesystem::path>{"a.jpg", "a.png"})) << "no temporary file is left";
}

TEST(ExportImageFileTest, AnUnusableFolderOrImageIsAClearFailureAndWritesNothing) {
  ScopedHome home;
  std::ofstream(home.home() / "plain-file") << "x";
  const EditorImage image = gradient();
  struct Case {
    const char* what;
    std::filesystem::path path;
    std::string expected;
    bool emptyImage;
  };
  // Appending an empty name leaves a path that ends in a slash and has no file name. The messages
  // are compared whole, so the curly quotes and the folder's path are part of what is expected.
  const Case cases[] = {
      {"missing folder", home.home() / "gone" / "a.png",
       "The folder “" + (home.home() / "gone").string() + "” doesn’t exist.", false},
      {"a file where the folder should be", home.home() / "plain-file" / "a.png",
       "“" + (home.home() / "plain-file").string() + "” is not a folder.", false},
      {"no file name", home.home() / "", "The file name is empty.", false},
      {"nothing to encode", home.home() / "b.png", "The image could not be encoded.", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ImageFileWrite written =
        ExportImageFile::write(c.emptyImage ? PixelBuffer() : *image, c.path, ExportImageFormat::png);
    ASSERT_FALSE(written);
    EXPECT_EQ(*written.error, c.expected);
    // This flag tells an image that cannot be encoded from a path that cannot be written, so it
    // must stay false for the three path errors.
    EXPECT_EQ(written.encodingFailed, c.emptyImage);
  }
  // Of the four paths, this is the one with a file name and an existing folder, where a failed
  // encoding could leave a file behind.
  EXPECT_FALSE(std::filesystem::exists(home.home() / "b.png"));
}

class ArchiveTest : public ::testing::Test {
 protected:
  // The writer already exists when this body runs, so it has to read the folder setting when it
  // saves and not when it is built.
  ArchiveTest() { settings.set("settings.screenshot-path", (home.home() / "Archives").string()); }

  std::optional<std::filesystem::path> archive(EditorImage image, const std::string& name, bool override) {
    // The outer optional says whether an answer came, the inner one whether a file was written.
    // With a single optional, a reported failure would look like no answer yet.
    std::optional<std::optional<std::filesystem::path>> result;
    writer.saveToArchives(std::move(image), name, override, [&](std::optional<std::filesystem::path> file) { result = file; });
    EXPECT_TRUE(runUntil(queue, [&] { return result.has_value(); }));
    // Without an answer this also returns nothing, but the expectation above has then already
    // failed the test.
    return result.value_or(std::nullopt);
  }

  ScopedHome home;
  ManualMainQueue queue;
  SettingsStore settings{home.configHome() / "pictova" / "settings.json"};
  // Declared last, so it is destroyed while the settings and the queue it was given still exist.
  ScreenshotArchive writer{settings, queue};
};

TEST_F(ArchiveTest, WritesPngIntoAPrivateOutputFolderUnderTheLastNameComponent) {
  const auto output = home.home() / "Archives" / "Output";
  EXPECT_EQ(ScreenshotArchive::outputFolder(settings), output);
  const EditorImage first = gradient();
  const auto file = archive(first, "Pictova-shot.png", true);
  ASSERT_EQ(file, output / "Pictova-shot.png");
  // No test step creates this folder, so the mode shows what the writer chose when it made it.
  EXPECT_EQ(modeOf(output), 0700u);
  EXPECT_EQ(modeOf(*file), 0600u);
  EXPECT_EQ(decodeImageFile(*file).image->pixels, *first);

  // Replaced when asked to, kept otherwise.
  const EditorImage second = gradient(5, 5);
  EXPECT_EQ(archive(second, "Pictova-shot.png", true), file);
  EXPECT_EQ(decodeImageFile(*file).image->pixels, *second);
  // Without the override flag an existing file is a refusal, reported as no file, and the second
  // picture must remain.
  EXPECT_EQ(archive(first, "Pictova-shot.png", false), std::nullopt);
  EXPECT_EQ(decodeImageFile(*file).image->pixels, *second);

  // A name never leaves the folder.
  EXPECT_EQ(archive(first, "../../escape.png", true), output / "escape.png");
  EXPECT_FALSE(std::filesystem::exists(home.home() / "escape.png"));
  // Here the last component is itself the parent folder, so cutting off the path is not enough and
  // the name must be refused.
  EXPECT_EQ(archive(first, "..", true), std::nullopt);
  EXPECT_EQ(archive(std::make_shared<const PixelBuffer>(), "empty.png", true), std::nullopt);
  EXPECT_EQ(filesIn(output), (std::vector<std::filesystem::path>{"Pictova-shot.png", "escape.png"}));
}

TEST_F(ArchiveTest, ALaterArchiveOfTheSameNameWinsAndAGivenEncodingIsWrittenAsItIs) {
  // The big picture takes far longer to encode than the small one. If the saves ran side by side,
  // the small one could finish first and then be overwritten by the older request.
  const auto big = gradient(1500, 1200);
  const auto small = gradient(3, 3);
  // These bytes are no valid PNG, so encoding the small picture instead of using them would show
  // in the file.
  const std::vector<std::uint8_t> png{1, 2, 3, 4};
  int answers = 0;
  writer.saveToArchives(big, "same.png", true, [&](auto) { ++answers; });
  writer.saveToArchives(small, "same.png", true, [&](auto) { ++answers; });
  writer.saveToArchives(small, "given.png", true, [&](auto) { ++answers; },
                        std::make_shared<const std::vector<std::uint8_t>>(png));
  // All three saves are requested before the queue first runs, so they are pending together.
  ASSERT_TRUE(runUntil(queue, [&] { return answers == 3; }));
  const auto output = ScreenshotArchive::outputFolder(settings);
  EXPECT_EQ(decodeImageFile(output / "same.png").image->pixels, *small);
  EXPECT_EQ(*readFileBytes(output / "given.png", 100), png);
}

TEST_F(ArchiveTest, AnArchiveFolderThatCannotBeMadeIsLoggedAndNothingIsWritten) {
  // A plain file takes the place of the parent folder, so the output folder below it cannot be
  // created.
  std::ofstream(home.home() / "Archives") << "a file, not a folder";
  LogCapture log;
  EXPECT_EQ(archive(gradient(), "x.png", true), std::nullopt);
  // One failed save must log the problem once, and the capture has to start before the save to see
  // it.
  EXPECT_EQ(log.linesContaining("fail to create output dir").size(), 1u);
}

}  // namespace
}  // namespace pictova::testing
