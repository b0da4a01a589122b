// The archive folder handed to the desktop's file manager over the session bus, and what happens
// without one.
#include <gtest/gtest.h>

#include <gio/gio.h>

#include <fstream>

#include "BusPeers.h"
#include "app/FolderRevealer.h"
#include "support/TestEnvironment.h"

namespace pictova {
namespace {

using testing::runMainLoopUntil;

// Every test acts through reveal(), whose return value only says whether the folder exists and the
// request went out. What the file manager answered comes later through the main loop, so the tests
// watch the fake file manager's list and the captured log.
class FolderRevealerTest : public ::testing::Test {
 protected:
  testing::ScopedHome home;
  testing::LogCapture log;

  // GLib returns null for a path that is not absolute, which gives an empty string here. The URI
  // belongs to the caller, so it is copied before it is freed.
  std::string uriOf(const std::filesystem::path& folder) {
    gchar* uri = g_filename_to_uri(folder.c_str(), nullptr, nullptr);
    std::string text = uri ? uri : "";
    g_free(uri);
    return text;
  }
};

TEST_F(FolderRevealerTest, MakesTheFolderAndAsksTheFileManagerToShowIt) {
  testing::FakeFileManager fileManager;
  // The bus name must be owned before reveal() runs, or the request could take the route for a
  // missing file manager.
  ASSERT_TRUE(fileManager.waitUntilOwned());
  const auto folder = home.home() / "data" / "pictova" / "Archives";
  FolderRevealer revealer;
  ASSERT_TRUE(revealer.reveal(folder));
  EXPECT_TRUE(std::filesystem::is_directory(folder));
  ASSERT_TRUE(runMainLoopUntil([&] { return !fileManager.shownFolders().empty(); }));
  EXPECT_EQ(fileManager.shownFolders(), std::vector<std::string>{uriOf(folder)});
  // A second wait is needed because the file manager notes the folder before its reply is back at
  // the revealer.
  ASSERT_TRUE(runMainLoopUntil([&] { return !log.linesContaining("The file manager shows").empty(); }));
  EXPECT_TRUE(log.linesContaining("directly").empty());
}

TEST_F(FolderRevealerTest, WithoutAFileManagerOpensTheFolderDirectly) {
  const auto folder = home.home() / "Archives";
  FolderRevealer revealer;
  ASSERT_TRUE(revealer.reveal(folder));
  EXPECT_TRUE(std::filesystem::is_directory(folder));
  // The test session has no file manager: the folder goes to the default application for folders.
  ASSERT_TRUE(runMainLoopUntil([&] { return !log.linesContaining("No file manager on the session bus").empty(); }));
  EXPECT_FALSE(log.linesContaining(uriOf(folder) + " directly").empty());
}

TEST_F(FolderRevealerTest, AFolderThatCannotBeMadeIsLoggedAndNotShown) {
  testing::FakeFileManager fileManager;
  ASSERT_TRUE(fileManager.waitUntilOwned());
  const auto file = home.home() / "a-file";
  std::ofstream(file) << "not a folder";
  FolderRevealer revealer;
  // A regular file cannot have a folder inside it, and it cannot become a folder itself: two
  // refusals, two log lines.
  EXPECT_FALSE(revealer.reveal(file / "Archives"));
  EXPECT_FALSE(revealer.reveal(file));
  EXPECT_EQ(log.linesContaining("Fail to save to history").size(), 2u);
  // Absence cannot be waited for, so the loop runs for a fixed time in which a wrong request would
  // arrive.
  testing::runMainLoopFor(0.3);
  EXPECT_TRUE(fileManager.shownFolders().empty());
}

TEST_F(FolderRevealerTest, AnAnswerAfterTheRevealerIsGoneIsDropped) {
  testing::FakeFileManager fileManager;
  ASSERT_TRUE(fileManager.waitUntilOwned());
  {
    FolderRevealer revealer;
    // The test does not run its main loop before the block ends, so the revealer is destroyed with
    // its request under way.
    ASSERT_TRUE(revealer.reveal(home.home() / "Gone"));
  }
  ASSERT_TRUE(runMainLoopUntil([&] { return !fileManager.shownFolders().empty(); }));
  testing::runMainLoopFor(0.3);
  EXPECT_TRUE(log.linesContaining("The file manager shows").empty());
  EXPECT_TRUE(log.linesContaining("directly").empty());
}

}  // namespace
}  // namespace pictova
