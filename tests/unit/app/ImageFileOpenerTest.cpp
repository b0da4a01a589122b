// Opening a file the user hands over: what reaches an editor, what is refused, and what is kept.
#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "app/ImageFileOpener.h"
#include "app/RawBackup.h"
#include "foundation/ManualMainQueue.h"
#include "foundation/PrivateFolder.h"
#include "foundation/SettingsStore.h"
#include "foundation/WorkerPool.h"
#include "image/ImageDecoder.h"
#include "image/ImageEncoders.h"
#include "support/TestEnvironment.h"

namespace pictova {
namespace {

// Reads the file as raw bytes, so that two files can be compared exactly. A file that cannot be
// opened reads as an empty string.
std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

void writeBytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
}

// Makes an opaque picture whose red grows by 9 for each column and green by 9 for each row. At the
// widest size used here, 24, red reaches 23 * 9 = 207; from column 29 on (261) the cast would wrap
// it round to 5.
PixelBuffer gradient(int width, int height) {
  auto pixels = PixelBuffer::create(width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      std::uint8_t* p = pixels->pixel(x, y);
      p[0] = static_cast<std::uint8_t>(x * 9);
      p[1] = static_cast<std::uint8_t>(y * 9);
      p[2] = 40;
      p[3] = 255;
    }
  return std::move(*pixels);
}

class ImageFileOpenerTest : public ::testing::Test {
 protected:
  // This body runs before the members are destroyed, so the private folder is released while the
  // temporary home still exists.
  ~ImageFileOpenerTest() override { PrivateFolder::release(); }

  // What one opening led to: the error handed to the answer, if there was one, and each artifact
  // handed on for an editor.
  struct Result {
    std::optional<std::string> error;
    std::vector<CaptureArtifact> opened;
  };
  // Opens one file (or, with bytes, an image held in memory) and runs everything to its end.
  Result open(const std::filesystem::path& file, const std::optional<std::vector<std::uint8_t>>& bytes = std::nullopt) {
    Result result;
    bool answered = false;
    {
      // The three objects are built in the order they depend on each other and destroyed in
      // reverse, so the opener and the backup go before the pool they hold. The queue belongs to
      // the fixture and outlives them all.
      WorkerPool workers(queue, 1);
      RawBackup backup(settings, queue, workers);
      ImageFileOpener opener(queue, workers, backup, [&](const CaptureArtifact& artifact) {
        result.opened.push_back(artifact);
      });
      auto answer = [&](std::optional<std::string> error) {
        answered = true;
        result.error = std::move(error);
      };
      // The choice rests on whether bytes were passed and not on how many there are, so an empty
      // vector still goes to openImageData. The "nothing" case needs this.
      if (bytes) {
        opener.openImageData(*bytes, "the test's bytes", answer);
      } else {
        opener.openFile(file, answer);
      }
      // The pool finishes its job before it goes; the answer waits for the main queue, while
      // the opener still lives.
      while (!answered) {
        // The worker thread does the job while this thread runs the queue by hand. Both callbacks
        // write to locals of this function, so it must not return before the answer has come.
        queue.runUntilIdle();
        std::this_thread::yield();
      }
    }
    return result;
  }

  // The home comes first because the archive path and the settings file are built from it, and
  // members are initialised in the order they are declared.
  testing::ScopedHome home;
  std::filesystem::path archive = home.home() / "Archives";
  SettingsStore settings{home.configHome() / "settings.json"};
  ManualMainQueue queue;

  // Points the backups at the archive in the temporary home, so that the tests know where to look
  // for raw copies.
  void SetUp() override { settings.set("settings.screenshot-path", archive.string()); }
};

TEST_F(ImageFileOpenerTest, WhatIsNotAReadableImageGoesNowhere) {
  const auto text = home.home() / "notes.txt";
  { std::ofstream(text) << "words"; }
  const auto empty = home.home() / "empty.png";
  { std::ofstream(empty) << ""; }
  const auto truncated = home.home() / "truncated.png";
  {
    auto bytes = *encodeInterlacedPNG(gradient(20, 20));
    // Half of the file still begins with the PNG signature, so a look at the first bytes alone
    // would not be enough to refuse it.
    bytes.resize(bytes.size() / 2);
    writeBytes(truncated, bytes);
  }
  struct Case {
    std::filesystem::path file;
    std::string error;
  };
  const Case cases[] = {
      {text, ImageFileOpener::NOT_AN_IMAGE},
      {empty, ImageFileOpener::NOT_AN_IMAGE},
      {truncated, ImageFileOpener::NOT_AN_IMAGE},
      {home.home() / "missing.png", "cannot read the file (cannot open: No such file or directory)"},
      {home.home(), "cannot read the file (not a regular file)"},
      {"relative/picture.png", "not an absolute path"},
  };
  for (const auto& c : cases) {
    const Result result = open(c.file);
    EXPECT_EQ(result.error, c.error) << c.file;
    EXPECT_TRUE(result.opened.empty()) << c.file;
  }
  // A refused file must leave no trace: no raw folder in the archive, and below that nothing in
  // the private folder either.
  EXPECT_FALSE(std::filesystem::exists(archive / "raw"));
  const auto privateFolder = PrivateFolder::path();
  EXPECT_TRUE(std::filesystem::is_empty(privateFolder));
}

TEST_F(ImageFileOpenerTest, AnImageBecomesAPrivatePngOfItsOwnWithARawCopy) {
  const auto png = home.home() / "shot.png";
  writeBytes(png, *encodeInterlacedPNG(gradient(24, 16)));
  const auto jpeg = home.home() / "photo.jpg";
  writeBytes(jpeg, *encodeJPEG(gradient(24, 16)));
  for (const auto& file : {png, jpeg}) {
    const Result result = open(file);
    // The message after the check is evaluated only when the check fails, that is when there is an
    // error to dereference.
    ASSERT_FALSE(result.error) << *result.error;
    ASSERT_EQ(result.opened.size(), 1u);
    const CaptureArtifact& artifact = result.opened[0];
    EXPECT_FALSE(artifact.id.isNil());
    EXPECT_TRUE(artifact.trace);
    // The editor is given a file in the private folder and not the user's own path, so the user's
    // file is not the one it works on.
    EXPECT_EQ(artifact.fileURL.parent_path(), PrivateFolder::path());
    EXPECT_EQ(artifact.fileURL.extension(), ".png");
    const auto decoded = decodeImageFile(artifact.fileURL);
    ASSERT_TRUE(decoded) << decoded.message;
    EXPECT_EQ(decoded.image->pixels.width(), 24);
    EXPECT_EQ(decoded.image->pixels.height(), 16);
    // Only the PNG can be compared byte for byte. For the JPEG the test asks that the private file
    // decodes to the same 24 by 16 pixels.
    if (file == png) {
      EXPECT_EQ(readFile(artifact.fileURL), readFile(png)) << "a PNG is kept as it is";
    }
    // The raw copy is of the file the editor gets.
    EXPECT_EQ(readFile(archive / "raw" / artifact.fileURL.filename()), readFile(artifact.fileURL));
  }
}

TEST_F(ImageFileOpenerTest, ImageDataBecomesAPrivatePngLikeAFile) {
  const auto pixels = gradient(20, 12);
  const auto png = *encodeInterlacedPNG(pixels);
  const auto jpeg = *encodeJPEG(pixels);
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    std::optional<std::string> error;
  };
  const Case cases[] = {
      {"PNG", png, std::nullopt},
      {"JPEG", jpeg, std::nullopt},
      {"words", {'w', 'o', 'r', 'd', 's'}, ImageFileOpener::NOT_AN_IMAGE},
      {"nothing", {}, ImageFileOpener::NOT_AN_IMAGE},
      {"half a PNG", std::vector<std::uint8_t>(png.begin(), png.begin() + static_cast<long>(png.size() / 2)),
       ImageFileOpener::NOT_AN_IMAGE},
  };
  for (const auto& c : cases) {
    // The path is left empty because open ignores it when bytes are given.
    const Result result = open({}, c.bytes);
    EXPECT_EQ(result.error, c.error) << c.name;
    if (c.error) {
      EXPECT_TRUE(result.opened.empty()) << c.name;
      // A refused row has no artifact, so the checks below have nothing to look at.
      continue;
    }
    ASSERT_EQ(result.opened.size(), 1u) << c.name;
    const auto& file = result.opened[0].fileURL;
    EXPECT_EQ(file.parent_path(), PrivateFolder::path());
    const auto decoded = decodeImageFile(file);
    ASSERT_TRUE(decoded) << decoded.message;
    EXPECT_EQ(decoded.image->pixels.width(), 20);
    EXPECT_EQ(decoded.image->pixels.height(), 12);
    // The row is recognised by its contents, so only the one that went in as the whole PNG has to
    // come out unchanged.
    if (c.bytes == png) {
      EXPECT_EQ(readFile(file), std::string(png.begin(), png.end())) << "a PNG is kept as it is";
    }
    // The raw copy takes its name from the private file, as bytes from memory have no file name of
    // their own.
    EXPECT_EQ(readFile(archive / "raw" / file.filename()), readFile(file));
  }
}

}  // namespace
}  // namespace pictova
