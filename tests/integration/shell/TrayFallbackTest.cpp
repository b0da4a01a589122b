// Where no StatusNotifierWatcher runs, the status item is an XEmbed tray icon: it docks in a
// system tray on the display, and its menu pops up there and runs the program's actions.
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

std::string run(const std::string& command) {
  std::string output;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    while (std::size_t n = fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
    pclose(pipe);
  }
  return output;
}

class TrayFallbackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string report = trayReport.string();
    const char* argv[] = {PICTOVA_TEST_TRAY, report.c_str(), nullptr};
    tray = g_subprocess_newv(argv, G_SUBPROCESS_FLAGS_NONE, nullptr);
    ASSERT_TRUE(tray);
  }
  void TearDown() override {
    if (!tray) return;
    g_subprocess_force_exit(tray);
    g_subprocess_wait(tray, nullptr, nullptr);
    g_object_unref(tray);
  }

  bool reported(const std::string& line) { return readFile(trayReport).find(line + "\n") != std::string::npos; }
  bool waitForLog(const std::string& text) {
    const bool seen = waitFor([&] { return readFile(logFile).find(text) != std::string::npos; }, 60);
    EXPECT_TRUE(seen) << "no \"" << text << "\" in the log:\n" << readFile(logFile);
    return seen;
  }

  testing::ScopedHome home;
  std::filesystem::path logFile = home.cacheHome() / "pictova" / "pictova.log";
  std::filesystem::path trayReport = home.home() / "tray.txt";
  GSubprocess* tray = nullptr;
};

TEST_F(TrayFallbackTest, TheIconDocksInTheTrayAndItsMenuRunsTheActions) {
  ASSERT_TRUE(waitFor([&] { return reported("ready"); }, 30));
  Program program({});
  waitForLog("the icon is a tray icon (GtkStatusIcon)");
  ASSERT_TRUE(waitFor([&] { return reported("docked"); }, 60)) << readFile(logFile);

  // The icon is the first in the tray's row; its menu opens on a click and takes the keyboard.
  const std::string window = run("xdotool search --onlyvisible --name 'pictova test tray' | head -n 1");
  const std::string info = run("xwininfo -id " + window);
  int x = -1, y = -1;
  const auto xAt = info.find("Absolute upper-left X:");
  const auto yAt = info.find("Absolute upper-left Y:");
  ASSERT_TRUE(xAt != std::string::npos && yAt != std::string::npos) << info;
  x = std::atoi(info.c_str() + xAt + 22);
  y = std::atoi(info.c_str() + yAt + 22);
  ASSERT_EQ(std::system(("sleep 1; xdotool mousemove " + std::to_string(x + 12) + " " + std::to_string(y + 12) +
                         " click 3")
                            .c_str()),
            0);
  if (const char* keep = std::getenv("PICTOVA_TRAY_SCREENSHOT"))
    std::system(("sleep 1; import -window root " + std::string(keep)).c_str());
  // Up from no selection is the last item, "Quit".
  ASSERT_EQ(std::system("sleep 1; xdotool key Up Return"), 0);
  EXPECT_EQ(program.wait(60), 0) << readFile(logFile);
  EXPECT_NE(readFile(logFile).find("Status menu: quit"), std::string::npos) << readFile(logFile);
}

}  // namespace
}  // namespace pictova
