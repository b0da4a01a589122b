// The address that opens a file in an editor: which addresses name a file we open, and why the
// others are ignored.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "app/OpenEditorURL.h"
#include "support/TestEnvironment.h"

namespace pictova {
namespace {

class OpenEditorURLTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = home.home() / "dir with space";
    std::filesystem::create_directories(folder);
    for (const char* name : {"bild ä.png", "a#b.png", "a?b.png", "plain.png", "100%.png", "a&path=x.png"})
      std::ofstream(folder / name) << "x";
  }

  testing::ScopedHome home;
  std::filesystem::path folder;
};

TEST_F(OpenEditorURLTest, OnlyAReadableLocalFileIsOpened) {
  // The file URLs below are written out by hand, then encoded as a query value, so that the test
  // does not lean on the encoder it checks.
  const std::string dir = "file://" + folder.string();
  std::string encodedDir;
  for (char c : folder.string()) encodedDir += c == ' ' ? std::string("%2520") : c == '/' ? std::string("%2F") : std::string(1, c);
  struct Case {
    std::string url;
    std::optional<std::filesystem::path> file;
    std::string reason = {};
  };
  const Case cases[] = {
      // spaces and non-ASCII letters, encoded twice: in the file URL, then as a query value
      {"pictova://openEditor?path=file%3A%2F%2F" + encodedDir + "%2Fbild%2520%25C3%25A4.png", folder / "bild ä.png"},
      // "/" and ":" may stay as they are inside a query value
      {"pictova://openEditor?path=file://" + encodedDir + "/plain.png", folder / "plain.png"},
      // "#", "?", "%" and "&" belong to the name when encoded
      {"pictova://openEditor?path=file%3A%2F%2F" + encodedDir + "%2Fa%2523b.png", folder / "a#b.png"},
      {"pictova://openEditor?path=file%3A%2F%2F" + encodedDir + "%2Fa%253Fb.png", folder / "a?b.png"},
      {"pictova://openEditor?path=file%3A%2F%2F" + encodedDir + "%2F100%2525.png", folder / "100%.png"},
      {"pictova://openEditor?path=file%3A%2F%2F" + encodedDir + "%2Fa%2526path%253Dx.png", folder / "a&path=x.png"},
      // the first path item counts; other items are left alone; scheme and host in any case
      {"PICTOVA://OPENEDITOR?from=x&path=file%3A%2F%2F" + encodedDir + "%2Fplain.png&path=file%3A%2F%2F%2Fetc%2Fpasswd",
       folder / "plain.png"},
      {"pictova://openEditor?path=file%3A%2F%2Flocalhost" + encodedDir + "%2Fplain.png", folder / "plain.png"},
      // a bare "#" ends the query, so the name is cut short; a bare "?" is part of the query
      {"pictova://openEditor?path=" + dir + "/a#b.png", std::nullopt, "no such file"},
      {"pictova://openEditor?path=file%3A%2F%2F" + encodedDir + "%2Fa?b.png", folder / "a?b.png"},
      // what is not a readable local file
      {"pictova://openEditor?path=relative%2Fplain.png", std::nullopt,
       "the path item is not a file URL: The URI “relative/plain.png” is not an absolute URI using the “file” scheme"},
      {"pictova://openEditor?path=file%3A%2F%2Fother.host%2Fetc%2Fhostname", std::nullopt,
       "the file is on another machine"},
      {"pictova://openEditor?path=https%3A%2F%2Fexample.org%2Fa.png", std::nullopt,
       "the path item is not a file URL: The URI “https://example.org/a.png” is not an absolute URI using the “file” scheme"},
      {"pictova://openEditor?path=file%3A%2F%2F" + encodedDir + "%2Fmissing.png", std::nullopt, "no such file"},
      {"pictova://openEditor?path=file%3A%2F%2F" + encodedDir, std::nullopt, "not a regular file"},
      {"pictova://openEditor?path=", std::nullopt,
       "the path item is not a file URL: The URI “” is not an absolute URI using the “file” scheme"},
      // what is not our address
      {"pictova://openEditor", std::nullopt, "no path item"},
      {"pictova://openEditor?file=file%3A%2F%2F%2Ftmp", std::nullopt, "no path item"},
      {"pictova://openEditor?path=file%3A%2F%2F%2Ftmp%2Fbad%zz", std::nullopt,
       "not an address: Invalid %-encoding in URI"},
      {"pictova://reopen?path=file%3A%2F%2F" + encodedDir + "%2Fplain.png", std::nullopt, "not an openEditor address"},
      {"pictova:openEditor?path=file%3A%2F%2F" + encodedDir + "%2Fplain.png", std::nullopt, "not an openEditor address"},
      {"https://openEditor?path=file%3A%2F%2F" + encodedDir + "%2Fplain.png", std::nullopt, "not a pictova address"},
      {folder.string() + "/plain.png", std::nullopt,
       "not an address: URI is not absolute, and no base URI was provided"},
  };
  for (const auto& c : cases) {
    const auto resolution = OpenEditorURL::resolve(c.url);
    EXPECT_EQ(resolution.file, c.file) << c.url;
    EXPECT_EQ(resolution.reason, c.reason) << c.url;
  }
}

TEST_F(OpenEditorURLTest, AFileThatCannotBeReadIsNotOpened) {
  if (::geteuid() == 0) GTEST_SKIP() << "root reads every file";
  const auto locked = folder / "locked.png";
  std::ofstream(locked) << "x";
  ::chmod(locked.c_str(), 0);
  const auto resolution = OpenEditorURL::resolve("pictova://openEditor?path=file://" + locked.string());
  EXPECT_FALSE(resolution.file);
  EXPECT_EQ(resolution.reason, "the file cannot be read");
}

TEST_F(OpenEditorURLTest, OurSchemeIsToldFromFilesAndOtherAddresses) {
  EXPECT_TRUE(OpenEditorURL::hasOurScheme("pictova://openEditor?path=x"));
  EXPECT_TRUE(OpenEditorURL::hasOurScheme("Pictova:anything"));
  EXPECT_FALSE(OpenEditorURL::hasOurScheme("pictova.png"));
  EXPECT_FALSE(OpenEditorURL::hasOurScheme("/home/u/pictova://x"));
  EXPECT_FALSE(OpenEditorURL::hasOurScheme("file:///pictova:"));
}

}  // namespace
}  // namespace pictova
