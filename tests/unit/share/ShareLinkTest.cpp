// The link the share helper sends, and that the program finds the same file in it.
#include <gtest/gtest.h>

#include <fstream>

#include "app/OpenEditorURL.h"
#include "share/ShareLink.h"
#include "support/TestEnvironment.h"

namespace pictova {
namespace {

using share::ShareLink;

// The URL is encoded a second time, percent signs included: %20 becomes %2520, so decoding the
// query value once gives back the original URL. Slashes and colons stay as they are, but &, =, +,
// # and ? are encoded, or they would end or split the value.
TEST(ShareLink, TheFileURLIsEncodedAsOneQueryValue) {
  struct Case {
    std::string url;
    std::string link;
  };
  const Case cases[] = {
      {"file:///tmp/a.png", "pictova://openEditor?path=file:///tmp/a.png"},
      {"file:///tmp/dir%20x/bild%20%C3%A4.png", "pictova://openEditor?path=file:///tmp/dir%2520x/bild%2520%25C3%25A4.png"},
      {"file:///tmp/a&path=b+c#d?e", "pictova://openEditor?path=file:///tmp/a%26path%3Db%2Bc%23d%3Fe"},
      {"https://example.org/a.png?x=1", "pictova://openEditor?path=https://example.org/a.png%3Fx%3D1"},
  };
  for (const auto& c : cases) EXPECT_EQ(ShareLink::forURL(c.url), c.link) << c.url;
}

// A relative path is joined to the folder given as second argument, a file URL passes through
// unchanged, and an empty argument gives no URL.
TEST(ShareLink, ArgumentsBecomeURLs) {
  struct Case {
    std::string argument;
    std::optional<std::string> url;
  };
  const Case cases[] = {
      {"/tmp/dir with space/bild ä.png", "file:///tmp/dir%20with%20space/bild%20%C3%A4.png"},
      {"pics/a#1.png", "file:///home/u/pics/a%231.png"},
      {"file:///tmp/a.png", "file:///tmp/a.png"},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(ShareLink::urlForArgument(c.argument, "/home/u"), c.url) << c.argument;
}

// Whatever the helper sends for a file, the program opens that very file.
TEST(ShareLink, TheProgramFindsTheSharedFile) {
  testing::ScopedHome home;
  const auto folder = home.home() / "dir with space";
  std::filesystem::create_directories(folder);
  // The names hold characters with a meaning in URLs, a percent sign, a tab and non-ASCII letters.
  for (const char* name : {"bild ä.png", "a#b?c.png", "100% & more=+.png", "tab\there.png", "ünï çødé 图.png"}) {
    const auto file = folder / name;
    // The temporary stream closes at the end of this statement, so the file is complete before it
    // is resolved.
    std::ofstream(file) << "x";
    const auto url = ShareLink::urlForArgument(file.string(), "/");
    ASSERT_TRUE(url) << name;
    const auto resolution = OpenEditorURL::resolve(ShareLink::forURL(*url));
    EXPECT_EQ(resolution.file, file) << name << ": " << resolution.reason;
  }
}

}  // namespace
}  // namespace pictova
