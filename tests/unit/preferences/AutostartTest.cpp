/*
 * Exercises switching autostart on and off against desktop entry files in a scoped home, with the
 * system's autostart folder redirected into that home too. The state is read back from the files:
 * a user entry decides when there is one, and otherwise a system entry of the same name counts.
 * Further tests parse the Exec line as a launcher would, start a real program through GLib, and
 * check that failures are reported with a message.
 */
#include <gio/gdesktopappinfo.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <optional>

#include "foundation/Autostart.h"
#include "support/TestEnvironment.h"

namespace pictova {
namespace {

// Reads to the end of the stream, and gives an empty string when the file cannot be opened.
std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

// Creates the parent folders first, since an output stream makes a file but no folders. An
// existing file is replaced.
void writeFile(const std::filesystem::path& path, const std::string& text) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path) << text;
}

// Sets XDG_CONFIG_DIRS (the system's autostart folders) for one test.
class ScopedConfigDirs {
 public:
  explicit ScopedConfigDirs(const std::string& value) {
    // The value is copied at once, because the pointer from getenv may no longer be valid after
    // setenv.
    if (const char* old = std::getenv("XDG_CONFIG_DIRS")) saved_ = old;
    setenv("XDG_CONFIG_DIRS", value.c_str(), 1);
  }
  ~ScopedConfigDirs() {
    if (saved_) setenv("XDG_CONFIG_DIRS", saved_->c_str(), 1);
    else unsetenv("XDG_CONFIG_DIRS");
  }

 private:
  // Empty when the variable was not set before, so that the destructor removes it again instead of
  // leaving it set to an empty string.
  std::optional<std::string> saved_;
};

// The member order matters: the home comes first because the other members build their paths from
// it, and it is destroyed last, after the system folder variable has been restored.
class AutostartTest : public ::testing::Test {
 protected:
  testing::ScopedHome home;
  ScopedConfigDirs systemDirs{(home.home() / "etc-xdg").string()};
  std::filesystem::path entry = home.configHome() / "autostart" / "pictova.desktop";
  std::filesystem::path systemEntry = home.home() / "etc-xdg" / "autostart" / "pictova.desktop";
};

TEST_F(AutostartTest, EntryLivesInTheUsersAutostartFolder) {
  EXPECT_EQ(Autostart::userEntryFile(), entry);
}

TEST_F(AutostartTest, SwitchingOnWritesTheEntryAndOffRemovesIt) {
  Autostart autostart("/usr/bin/pictova");
  EXPECT_FALSE(autostart.isEnabled());
  std::string error;
  ASSERT_TRUE(autostart.setEnabled(true, &error)) << error;
  EXPECT_TRUE(autostart.isEnabled());
  const std::string text = readFile(entry);
  EXPECT_NE(text.find("[Desktop Entry]"), std::string::npos) << text;
  EXPECT_NE(text.find("Type=Application\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Exec=/usr/bin/pictova\n"), std::string::npos) << text;
  struct stat info {};
  ASSERT_EQ(stat(entry.c_str(), &info), 0);
  // The mask drops the file type bits and keeps the permissions: the owner may write, everyone
  // else may only read.
  EXPECT_EQ(info.st_mode & 0777, 0644u);

  ASSERT_TRUE(autostart.setEnabled(false, &error)) << error;
  EXPECT_FALSE(std::filesystem::exists(entry));
  EXPECT_FALSE(autostart.isEnabled());
  // Off when already off is no failure.
  EXPECT_TRUE(autostart.setEnabled(false, &error)) << error;
}

// The Exec line must name exactly the program, whatever its path holds: the desktop splits the
// line into arguments and expands "%" codes before it starts anything.
TEST_F(AutostartTest, ExecLineNamesExactlyTheProgram) {
  // Besides the plain path, the cases bring in spaces, both kinds of quotes, shell characters, a
  // backslash, a percent sign and a tab. Each has a meaning in the key file format, in shell-style
  // splitting or in field codes, so each layer of escaping is put to the test.
  const char* paths[] = {
      "/usr/bin/pictova",
      "/opt/My Tools/pictova",
      "/home/u/it's \"quoted\"/pictova",
      "/home/u/$HOME`id`;rm -rf ~/pictova",
      "/home/u/back\\slash/100%u/pictova",
      "/home/u/tab\there/pictova",
  };
  for (const char* path : paths) {
    SCOPED_TRACE(path);
    const std::string contents = Autostart::entryContents(path);
    // Decoding follows the layers in order: the key file's own escapes are undone first, then the
    // shell quoting, and last the doubled percent signs.
    GKeyFile* keys = g_key_file_new();
    ASSERT_TRUE(g_key_file_load_from_data(keys, contents.c_str(), contents.size(), G_KEY_FILE_NONE, nullptr));
    gchar* exec = g_key_file_get_string(keys, "Desktop Entry", "Exec", nullptr);
    g_key_file_free(keys);
    ASSERT_TRUE(exec);
    int argc = 0;
    gchar** argv = nullptr;
    ASSERT_TRUE(g_shell_parse_argv(exec, &argc, &argv, nullptr)) << exec;
    ASSERT_EQ(argc, 1) << exec;
    // "%%" is the field code of a literal "%".
    std::string argument = argv[0];
    // Erases one sign of each pair and searches on from the next character, so the sign that was
    // kept is not paired again. For example, "100%%u" becomes "100%u".
    for (auto at = argument.find("%%"); at != std::string::npos; at = argument.find("%%", at + 1)) argument.erase(at, 1);
    EXPECT_EQ(argument, path) << exec;
    std::string codes = exec;
    // Here both signs of a pair go, so a percent sign that remains would be the start of a field
    // code. "100%%u" leaves "100u", while a single "%u" would stay and fail the check.
    for (auto at = codes.find("%%"); at != std::string::npos; at = codes.find("%%", at)) codes.erase(at, 2);
    EXPECT_EQ(codes.find('%'), std::string::npos) << "no field code may be left: " << exec;
    g_strfreev(argv);
    g_free(exec);
  }
}

// The desktop's own launcher starts the program at an awkward path from the entry we wrote.
// (GLib's launcher looks for the program before it expands "%%", so a "%" is left out here.)
TEST_F(AutostartTest, DesktopLauncherStartsTheProgramFromTheEntry) {
  const auto folder = home.home() / "My \"Apps\" $x `y` it's";
  std::filesystem::create_directories(folder);
  const auto program = folder / "pictova";
  // The marker lies outside the awkward folder, so the script can name it in single quotes without
  // meeting the apostrophe in the folder's name.
  const auto marker = home.home() / "started";
  writeFile(program, "#!/bin/sh\necho started > '" + marker.string() + "'\n");
  // A script needs the execute permission to be started directly, and a newly written file does
  // not have it.
  std::filesystem::permissions(program, std::filesystem::perms::owner_all);
  ASSERT_TRUE(Autostart(program).setEnabled(true));

  GDesktopAppInfo* info = g_desktop_app_info_new_from_filename(entry.c_str());
  ASSERT_TRUE(info);
  GError* error = nullptr;
  const gboolean launched = g_app_info_launch(G_APP_INFO(info), nullptr, nullptr, &error);
  g_object_unref(info);
  ASSERT_TRUE(launched) << (error ? error->message : "");
  // The launch returns without waiting for the program to end, so the marker may appear only
  // later.
  EXPECT_TRUE(testing::runMainLoopUntil([&] { return std::filesystem::exists(marker); }));
}

TEST_F(AutostartTest, AnEntrySwitchedOffByTheDesktopReadsAsOffAndIsRewrittenOn) {
  struct Case {
    const char* what;
    const char* text;
  };
  // Three ways for an existing file to count as off: the standard Hidden key, GNOME's own key, and
  // text that does not parse as a key file.
  const Case cases[] = {
      {"hidden", "[Desktop Entry]\nType=Application\nName=Pictova\nExec=/usr/bin/pictova\nHidden=true\n"},
      {"switched off", "[Desktop Entry]\nType=Application\nName=Pictova\nExec=/usr/bin/pictova\n"
                       "X-GNOME-Autostart-enabled=false\n"},
      {"unreadable", "this is not a desktop entry\n\x01\x02"},
  };
  Autostart autostart("/usr/bin/pictova");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    writeFile(entry, c.text);
    EXPECT_FALSE(autostart.isEnabled());
    ASSERT_TRUE(autostart.setEnabled(true));
    EXPECT_TRUE(autostart.isEnabled());
    // Switching on must not leave the old Hidden key behind, as it would keep the entry off.
    EXPECT_EQ(readFile(entry).find("Hidden"), std::string::npos);
  }
}

// Without a system entry, switching off deletes the user's file. With one, the user's file has to
// stay and carry Hidden=true, because a user entry takes precedence over a system entry of the
// same name.
TEST_F(AutostartTest, ASystemWideEntryIsHiddenByTheUsersEntryWhenSwitchedOff) {
  writeFile(systemEntry, "[Desktop Entry]\nType=Application\nName=Pictova\nExec=/usr/bin/pictova\n");
  Autostart autostart("/usr/bin/pictova");
  EXPECT_TRUE(autostart.isEnabled()) << "the system's entry starts us";
  ASSERT_TRUE(autostart.setEnabled(false));
  EXPECT_FALSE(autostart.isEnabled());
  ASSERT_TRUE(std::filesystem::exists(entry)) << "removing our entry would leave the system's in force";
  EXPECT_NE(readFile(entry).find("Hidden=true"), std::string::npos);
  ASSERT_TRUE(autostart.setEnabled(true));
  EXPECT_TRUE(autostart.isEnabled());
  EXPECT_TRUE(std::filesystem::exists(systemEntry)) << "the system's file is never touched";
}

TEST_F(AutostartTest, FailuresAreReportedAndChangeNothing) {
  {
    SCOPED_TRACE("a program path that is not absolute");
    std::string error;
    // A bare name is refused before anything is written, so no entry exists afterwards.
    EXPECT_FALSE(Autostart("pictova").setEnabled(true, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(std::filesystem::exists(entry));
  }
  {
    SCOPED_TRACE("the autostart folder is a file");
    // An empty file now holds the place of the folder, so the entry's parent folder cannot be
    // created.
    writeFile(home.configHome() / "autostart", "");
    std::string error;
    EXPECT_FALSE(Autostart("/usr/bin/pictova").setEnabled(true, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(Autostart("/usr/bin/pictova").isEnabled());
  }
}

}  // namespace
}  // namespace pictova
