// Where no StatusNotifierWatcher runs, the status item is an XEmbed tray icon: it asks the
// display's system tray to dock it.
#include <gtest/gtest.h>

#include <gio/gio.h>

#include <cstdio>
#include <cstdlib>

#include "ProgramProcess.h"
#include "support/TestEnvironment.h"

namespace pictova {
namespace {

using testing::Program;
using testing::readFile;
using testing::waitFor;

class TrayFallbackTest : public ::testing::Test {
 protected:
  // The tray starts before the test body, so it can own the selection before the program looks for
  // it. A failed assertion here skips the body but not TearDown(), which therefore allows for a
  // null tray.
  void SetUp() override {
    const std::string report = trayReport.string();
    const char* argv[] = {PICTOVA_TEST_TRAY, report.c_str(), nullptr};
    tray = g_subprocess_newv(argv, G_SUBPROCESS_FLAGS_NONE, nullptr);
    ASSERT_TRUE(tray);
  }
  void TearDown() override {
    if (!tray) return;
    // The tray runs until it is killed. Waiting afterwards makes sure the process has ended before
    // the handle is released.
    g_subprocess_force_exit(tray);
    g_subprocess_wait(tray, nullptr, nullptr);
    g_object_unref(tray);
  }

  // The newline is part of the search, so a line that is only partly written does not match.
  bool reported(const std::string& line) { return readFile(trayReport).find(line + "\n") != std::string::npos; }
  bool waitForLog(const std::string& text) {
    const bool seen = waitFor([&] { return readFile(logFile).find(text) != std::string::npos; }, 60);
    EXPECT_TRUE(seen) << "no \"" << text << "\" in the log:\n" << readFile(logFile);
    return seen;
  }

  // Both paths below are built from the home, so it must stay declared before them.
  testing::ScopedHome home;
  std::filesystem::path logFile = home.cacheHome() / "pictova" / "pictova.log";
  std::filesystem::path trayReport = home.home() / "tray.txt";
  GSubprocess* tray = nullptr;
};

TEST_F(TrayFallbackTest, TheIconAsksToDockInTheTray) {
  ASSERT_TRUE(waitFor([&] { return reported("ready"); }, 30));
  Program program({});
  waitForLog("the icon is a tray icon (GtkStatusIcon)");
  ASSERT_TRUE(waitFor([&] { return reported("docked"); }, 60)) << readFile(logFile);

  // Only when this variable names a file is a picture of the screen kept, for a look by eye; the
  // result does not affect the test.
  if (const char* keep = std::getenv("PICTOVA_TRAY_SCREENSHOT"))
    std::system(("sleep 1; import -window root " + std::string(keep)).c_str());
  Program quit({"quit"});
  EXPECT_EQ(quit.wait(60), 0);
  EXPECT_EQ(program.wait(60), 0) << readFile(logFile);
}

}  // namespace
}  // namespace pictova
