/*
 * Checks a folder setting kept in a settings store: how it is shown, which choices are accepted,
 * where a folder chooser starts and how the folder is made ready for opening. Values are often
 * written straight to the store, so the tests also cover contents that choosing a folder would
 * have refused.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "foundation/SettingsStore.h"
#include "support/TestEnvironment.h"
#include "ui/preferences/FolderPreference.h"

namespace pictova {
namespace {

// The store's path comes from the home and the preference works on the store, so the members must
// be declared in this order.
class FolderPreferenceTest : public ::testing::Test {
 protected:
  testing::ScopedHome home;
  SettingsStore store{home.configHome() / "pictova" / "settings.json"};
  FolderPreference save{store, "settings.save-path"};
};

TEST_F(FolderPreferenceTest, LabelShowsTheStoredPathOrNothing) {
  EXPECT_EQ(save.label(), "");
  store.set("settings.save-path", std::string("/home/u/Pictures"));
  EXPECT_EQ(save.label(), "/home/u/Pictures");
  store.set("settings.save-path", std::int64_t{3});
  EXPECT_EQ(save.label(), "") << "a value of another type reads as missing";
}

TEST_F(FolderPreferenceTest, OnlyAnAbsoluteFolderIsStored) {
  struct Case {
    std::filesystem::path chosen;
    bool stored;
    std::string expected;
  };
  store.set("settings.save-path", std::string("/before"));
  // The cases share one store and depend on their order. The second stores "/a/c", the normal form
  // of "/a/./b/../c", and the two refused choices after it must leave that value in place.
  const Case cases[] = {
      {home.home() / "Pictures", true, (home.home() / "Pictures").string()},
      {"/a/./b/../c", true, "/a/c"},
      {"relative/folder", false, "/a/c"},
      {"", false, "/a/c"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.chosen.string());
    EXPECT_EQ(save.choose(c.chosen), c.stored);
    EXPECT_EQ(save.label(), c.expected);
  }
}

TEST_F(FolderPreferenceTest, ChooserStartsAtTheNearestFolderThatExists) {
  EXPECT_FALSE(save.chooserStartingFolder()) << "no folder stored";
  const auto pictures = home.home() / "Pictures";
  std::filesystem::create_directories(pictures);
  store.set("settings.save-path", pictures.string());
  EXPECT_EQ(save.chooserStartingFolder(), pictures);
  // Two levels are missing here, so the search has to climb from "deeper" past "gone" to reach the
  // folder that exists.
  store.set("settings.save-path", (pictures / "gone" / "deeper").string());
  EXPECT_EQ(save.chooserStartingFolder(), pictures);
}

TEST_F(FolderPreferenceTest, FolderToOpenIsMadeWhenMissing) {
  const auto archives = home.home() / ".local" / "share" / "pictova" / "Archives";
  store.set("settings.save-path", archives.string());
  std::string error;
  EXPECT_EQ(save.folderToOpen(&error), archives) << error;
  // Several parent folders may be missing as well, so the whole chain is created.
  EXPECT_TRUE(std::filesystem::is_directory(archives));
}

TEST_F(FolderPreferenceTest, FolderThatCannotBeOpenedSaysWhy) {
  std::ofstream(home.home() / "a-file") << "x";
  const std::pair<const char*, std::string> cases[] = {
      {"nothing stored", ""},
      {"not absolute", "Pictures"},
      {"a file stands in the way", (home.home() / "a-file" / "inside").string()},
      {"it is a file", (home.home() / "a-file").string()},
  };
  for (const auto& [what, stored] : cases) {
    SCOPED_TRACE(what);
    // An empty string in the table stands for no stored value, so the key is removed rather than
    // set to an empty path.
    if (stored.empty()) store.remove("settings.save-path");
    else store.set("settings.save-path", stored);
    std::string error;
    EXPECT_FALSE(save.folderToOpen(&error));
    EXPECT_FALSE(error.empty());
  }
}

}  // namespace
}  // namespace pictova
