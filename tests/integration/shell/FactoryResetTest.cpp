// Factory reset of the real program: asked first, every setting removed, then the program starts
// again as a new process (which becomes the running program) or, without the restart, carries
// on with the defaults.
#include <gtest/gtest.h>

#include <cstdlib>

#include "ProgramProcess.h"
#include "foundation/SettingsStore.h"
#include "support/TestEnvironment.h"

namespace pictova {
namespace {

using testing::Program;
using testing::readFile;
using testing::waitFor;

class FactoryResetTest : public ::testing::Test {
 protected:
  testing::ScopedHome home;
  std::filesystem::path logFile = home.cacheHome() / "pictova" / "pictova.log";
  std::filesystem::path settingsFile = home.configHome() / "pictova" / "settings.json";

  std::size_t logCount(const std::string& text) const {
    const std::string log = readFile(logFile);
    std::size_t count = 0;
    for (auto at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++count;
    return count;
  }
  bool waitForLog(const std::string& text, std::size_t count = 1) {
    const bool seen = waitFor([&] { return logCount(text) >= count; }, 60);
    EXPECT_TRUE(seen) << "no \"" << text << "\" (x" << count << ") in the log:\n" << readFile(logFile);
    return seen;
  }
  void storeUserSettings() {
    SettingsStore settings(settingsFile);
    settings.set("settings.padding", 60.0);
    settings.set("text-detected-seen", true);
  }
  // Answers the confirmation with the keyboard, as a user does: Return takes the default, "OK".
  void confirm(pid_t program) {
    const std::string pid = std::to_string(program);
    ASSERT_EQ(std::system(("timeout 30 xdotool search --sync --onlyvisible --pid " + pid +
                           " >/dev/null && sleep 0.5 && xdotool key Return")
                              .c_str()),
              0);
  }
  // Quits the running program, whichever process it is now.
  void quitRunningProgram() {
    Program quit({"quit"});
    EXPECT_EQ(quit.wait(60), 0);
  }
};

TEST_F(FactoryResetTest, RemovesEverySettingAndStartsTheProgramAgain) {
  storeUserSettings();
  Program program({});
  ASSERT_TRUE(waitForLog("Pictova is running"));
  Program reset({"factory-reset"});
  EXPECT_EQ(reset.wait(60), 0);
  waitForLog("Command \"factory-reset\"");
  confirm(program.pid());
  EXPECT_EQ(program.wait(60), 0) << readFile(logFile);
  waitForLog("Factory reset: every setting removed");
  waitForLog("again");
  // The new process is the running program now: it registered the defaults again.
  ASSERT_TRUE(waitForLog("Pictova is running", 2));
  EXPECT_EQ(logCount("may hand over to this process"), 0u);
  // Written a moment after registration.
  EXPECT_TRUE(waitFor([&] { return SettingsStore(settingsFile).readDouble("settings.padding", 0) == 100.0; }, 10));
  EXPECT_FALSE(SettingsStore(settingsFile).contains("text-detected-seen"));
  quitRunningProgram();
  waitForLog("Pictova quits", 2);
}

TEST_F(FactoryResetTest, WithoutTheRestartTheProgramCarriesOnWithTheDefaults) {
  storeUserSettings();
  Program program({});
  ASSERT_TRUE(waitForLog("Pictova is running"));
  Program reset({"factory-reset", "--no-restart"});
  EXPECT_EQ(reset.wait(60), 0);
  waitForLog("Command \"factory-reset\"");
  confirm(program.pid());
  waitForLog("Factory reset: every setting removed");
  EXPECT_TRUE(program.running());
  EXPECT_TRUE(waitFor([&] { return SettingsStore(settingsFile).readDouble("settings.padding", 0) == 100.0; }, 10));
  EXPECT_FALSE(SettingsStore(settingsFile).contains("text-detected-seen"));
  quitRunningProgram();
  EXPECT_EQ(program.wait(60), 0);
  EXPECT_EQ(logCount("Pictova is running"), 1u);
}

TEST_F(FactoryResetTest, CancelledKeepsEverySetting) {
  storeUserSettings();
  Program program({});
  ASSERT_TRUE(waitForLog("Pictova is running"));
  Program reset({"factory-reset"});
  EXPECT_EQ(reset.wait(60), 0);
  waitForLog("Command \"factory-reset\"");
  ASSERT_EQ(std::system(("timeout 30 xdotool search --sync --onlyvisible --pid " + std::to_string(program.pid()) +
                         " >/dev/null && sleep 0.5 && xdotool key Escape")
                            .c_str()),
            0);
  waitForLog("Factory reset cancelled");
  EXPECT_EQ(SettingsStore(settingsFile).readDouble("settings.padding", 0), 60.0);
  quitRunningProgram();
  EXPECT_EQ(program.wait(60), 0);
}

}  // namespace
}  // namespace pictova
