#include <gtest/gtest.h>

#include <glib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <random>
#include <thread>

#include "foundation/PrivateFolder.h"
#include "foundation/SettingsStore.h"
#include "ProgramProcess.h"
#include "support/TestEnvironment.h"

namespace pictova {
namespace {

using namespace std::chrono_literals;
using testing::Program;
using testing::readFile;
using testing::run;
using testing::waitFor;

class ProgramTest : public ::testing::Test {
 protected:
  testing::ScopedHome home;
  std::filesystem::path settingsFile = home.configHome() / "pictova" / "settings.json";
  std::filesystem::path logFile = home.cacheHome() / "pictova" / "pictova.log";

  // Starts the program, waits until it has registered its settings, then stops it.
  std::string startAndStop() {
    const std::size_t startsBefore = countStarts();
    Program program({});
    EXPECT_TRUE(waitFor([&] { return countStarts() > startsBefore; })) << readFile(logFile);
    EXPECT_TRUE(program.running());
    program.terminate();
    EXPECT_EQ(program.wait(), 0);
    return readFile(logFile);
  }

  std::size_t countStarts() const {
    const std::string log = readFile(logFile);
    std::size_t count = 0;
    for (auto pos = log.find("Pictova is running"); pos != std::string::npos; pos = log.find("Pictova is running", pos + 1))
      ++count;
    return count;
  }
};

TEST_F(ProgramTest, FirstStartRegistersDefaultsAndLogsNoProblem) {
  const std::string log = startAndStop();
  EXPECT_EQ(log.find(" WARNING "), std::string::npos) << log;
  EXPECT_EQ(log.find(" ERROR "), std::string::npos) << log;
  EXPECT_NE(log.find("INFO Log.setUp"), std::string::npos);
  SettingsStore store(settingsFile);
  // The registered defaults, and the one key the test's start adds (see ProgramProcess).
  EXPECT_EQ(store.keys().size(), 37u + 1);
  EXPECT_EQ(store.readStringArray("settings.watermark-templates", {}),
            std::vector<std::string>{store.readString("settings.watermark-text", "?")});
}

TEST_F(ProgramTest, RestartKeepsPaddingAndResetsTilt) {
  startAndStop();
  {
    SettingsStore store(settingsFile);
    store.set("settings.padding", 60.0);
    store.set("settings.tilt-x", 5.0);
  }
  startAndStop();
  SettingsStore store(settingsFile);
  EXPECT_EQ(store.readDouble("settings.padding", 0), 60.0);
  EXPECT_EQ(store.readDouble("settings.tilt-x", 0), 15.0);
}

TEST_F(ProgramTest, SettingsFileOfRandomBytesIsSetAside) {
  std::filesystem::create_directories(settingsFile.parent_path());
  std::string garbage(2048, '\0');
  std::mt19937 random(3);
  for (auto& c : garbage) c = static_cast<char>(random());
  { std::ofstream(settingsFile, std::ios::binary) << garbage; }
  const std::string log = startAndStop();
  EXPECT_EQ(readFile(settingsFile.string() + ".corrupt"), garbage);
  EXPECT_NE(log.find(" ERROR SettingsPersistence."), std::string::npos) << log;
  SettingsStore store(settingsFile);
  EXPECT_EQ(store.readDouble("settings.padding", 0), 100.0);
}

TEST_F(ProgramTest, SecondStartHandsOverAndExits) {
  Program first({});
  ASSERT_TRUE(waitFor([&] { return readFile(logFile).find("Pictova is running") != std::string::npos; }));
  Program second({"/tmp/some.png"});
  EXPECT_EQ(second.wait(), 0);
  EXPECT_TRUE(waitFor([&] { return readFile(logFile).find("Another start handed over 1 argument(s)") != std::string::npos; }));
  EXPECT_TRUE(first.running());
  first.terminate();
  EXPECT_EQ(first.wait(), 0);
}

// Started from the desktop's menu (no command, no file), the program shows its preferences: at
// launch unless the user said not to, and always when it is already running.
TEST_F(ProgramTest, APlainStartShowsThePreferencesUnlessTheyAreHiddenAtLaunch) {
  const auto shownWindow = [] {
    std::string id = run("xdotool search --onlyvisible --name '^Pictova Preferences$' 2>/dev/null | head -1");
    if (!id.empty() && id.back() == '\n') id.pop_back();
    return id;
  };
  const auto logHas = [&](const std::string& text) { return readFile(logFile).find(text) != std::string::npos; };
  {
    SettingsStore store(settingsFile);
    store.set("settings.hide-window-at-launch", false);
    // The welcome hint was dismissed for good: popping up a second after the window, it could
    // take the Escape meant for the window or show again after it closed (its own tests are in
    // the preferences window's).
    store.set("tooltip-once-onboard-assign-shortcut", true);
  }
  {
    Program program({});
    std::string window;
    ASSERT_TRUE(waitFor([&] { return !(window = shownWindow()).empty(); })) << readFile(logFile);
    EXPECT_TRUE(waitFor([&] { return logHas("activation policy regular"); })) << readFile(logFile);
    // Escape closes it; with no window left the program is an accessory again. The keys wait for
    // the editor made in advance, whose window is mapped (out of sight) about then.
    EXPECT_TRUE(waitFor([&] { return logHas("editor prewarm ready"); })) << readFile(logFile);
    bool hidden = false;
    for (int attempt = 0; attempt < 3 && !hidden; ++attempt) {
      run("xdotool windowactivate --sync " + window + " key --clearmodifiers Escape 2>/dev/null");
      hidden = waitFor([&] { return shownWindow().empty(); }, 5);
    }
    EXPECT_TRUE(hidden);
    Program quit({"quit"});
    EXPECT_EQ(quit.wait(), 0);
    EXPECT_EQ(program.wait(), 0);
    // Debug lines reach the file with the next line of note, so the order is read after quitting.
    const std::string log = readFile(logFile);
    const std::size_t regular = log.find("activation policy regular");
    const std::size_t accessory = log.find("activation policy accessory", regular);
    EXPECT_LT(accessory, log.find("Command \"quit\"", regular)) << log;
  }
  {
    SettingsStore store(settingsFile);
    store.set("settings.hide-window-at-launch", true);
  }
  Program program({});
  ASSERT_TRUE(waitFor([&] { return logHas("stays hidden at launch"); })) << readFile(logFile);
  EXPECT_EQ(shownWindow(), "");
  // A command does not show it; a second plain start is the user asking for the program.
  Program command({"zoom-in"});
  EXPECT_EQ(command.wait(), 0);
  EXPECT_TRUE(waitFor([&] { return logHas("handed over the command \"zoom-in\""); }));
  EXPECT_EQ(shownWindow(), "");
  Program again({});
  EXPECT_EQ(again.wait(), 0);
  EXPECT_TRUE(waitFor([&] { return !shownWindow().empty(); })) << readFile(logFile);
  program.terminate();
  EXPECT_EQ(program.wait(), 0);
}

// Every process of ours keeps its temporary files in a folder of its own: the tray program's
// start and quit remove only its own folder and those of processes that have ended.
TEST_F(ProgramTest, StartAndQuitLeaveTheFilesOfOtherProcessesAlone) {
  // A process that ended without cleaning up (it crashed, say).
  const pid_t crashed = fork();
  ASSERT_GE(crashed, 0);
  if (crashed == 0) {
    const auto folder = PrivateFolder::path();
    std::ofstream(folder / "Pictova-crashed.png") << "png";
    _exit(folder.empty() ? 1 : 0);
  }
  int status = -1;
  waitpid(crashed, &status, 0);
  ASSERT_EQ(status, 0);
  // Left by an older version, when every process shared one folder.
  const auto parent = home.runtimeDir() / "pictova";
  std::filesystem::create_directories(parent / "PictovaReopenArtifacts");
  { std::ofstream(parent / "Pictova-old.png") << "old"; }
  // A capture command running beside the program: this process.
  const auto mine = PrivateFolder::path();
  { std::ofstream(mine / "Pictova-capture.png") << "png"; }

  startAndStop();
  EXPECT_EQ(readFile(mine / "Pictova-capture.png"), "png");
  std::vector<std::filesystem::path> left;
  for (const auto& entry : std::filesystem::directory_iterator(parent)) left.push_back(entry.path());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::filesystem::path>{mine, mine.string() + ".lock"}));
  PrivateFolder::release();
  EXPECT_TRUE(std::filesystem::is_empty(parent));
}

TEST_F(ProgramTest, WithoutARuntimeFolderTheTemporaryFolderGoesAtQuit) {
  const auto tmp = home.home() / "tmp";
  std::filesystem::create_directories(tmp);
  Program program({}, {{"XDG_RUNTIME_DIR", ""}, {"TMPDIR", tmp.string()}});
  ASSERT_TRUE(waitFor([&] { return countStarts() > 0; }));
  EXPECT_TRUE(waitFor([&] { return !std::filesystem::is_empty(tmp); }));
  program.terminate();
  EXPECT_EQ(program.wait(), 0);
  EXPECT_TRUE(std::filesystem::is_empty(tmp));
}

// The program starts itself again to give the OpenMP runtime its thread limit; the programs it
// starts after that (the file manager, the share helper, a new instance) get the user's own
// environment, while the runtime keeps the limit.
TEST(ProgramEnvironment, ChildrenGetTheUsersOwnOpenMpSetting) {
  const std::optional<std::string> userValues[] = {std::nullopt, "4", "1", ""};
  for (const auto& userValue : userValues) {
    const std::string command = (userValue ? "env OMP_THREAD_LIMIT='" + *userValue + "' " : "env -u OMP_THREAD_LIMIT ") +
                                PICTOVA_OPENMP_PROBE;
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_TRUE(pipe);
    std::vector<std::string> lines;
    char buffer[4096];
    while (std::fgets(buffer, sizeof buffer, pipe)) lines.emplace_back(buffer);
    EXPECT_EQ(pclose(pipe), 0);
    const std::string label = userValue ? "OMP_THREAD_LIMIT='" + *userValue + "'" : "unset";
    ASSERT_FALSE(lines.empty()) << label;
    EXPECT_EQ(lines[0], "thread limit 1\n") << label;
    std::vector<std::string> openMp;
    for (const auto& line : lines)
      if (line.rfind("OMP_", 0) == 0 || line.rfind("PICTOVA_", 0) == 0) openMp.push_back(line);
    EXPECT_EQ(openMp, userValue ? std::vector<std::string>{"OMP_THREAD_LIMIT=" + *userValue + "\n"}
                                : std::vector<std::string>{})
        << label;
  }
}

TEST(ProgramCommandLine, VersionHelpBadOptionAndNoDisplay) {
  struct Case {
    std::vector<std::string> args;
    std::vector<std::pair<std::string, std::string>> env;
    int status;
  };
  const Case cases[] = {
      {{"--version"}, {{"DISPLAY", ""}}, 0},
      {{"--help"}, {{"DISPLAY", ""}}, 0},
      {{"--frobnicate"}, {}, 2},
      // A command with bad arguments is refused by the start itself.
      {{"open", "--clipboard", "x.png"}, {}, 2},
      {{"edit", "--bogus"}, {}, 2},
      {{}, {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}}, 1},
      {{}, {{"DISPLAY", ":9999"}}, 1},
  };
  for (const auto& c : cases) {
    Program program(c.args, c.env);
    EXPECT_EQ(program.wait(), c.status) << (c.args.empty() ? "(none)" : c.args[0]);
  }
}

}  // namespace
}  // namespace pictova
