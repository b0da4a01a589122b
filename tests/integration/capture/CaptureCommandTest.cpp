// "pictova capture" as a user runs it: a separate process on a real X server, driven by xdotool.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "CaptureTestSupport.h"
#include "PrivateDisplay.h"
#include "capture/x11/X11ScreenAccess.h"
#include "support/TestEnvironment.h"

namespace pictova {
namespace {

std::string readText(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class CaptureCommandTest : public ::testing::Test {
 protected:
  // Starts the command in the background, waits for its overlay, sends the input, and returns
  // the command's exit status.
  int runWithInput(const std::string& arguments, const std::string& xdotoolArguments) {
    return runCommandWithInput(PICTOVA_CAPTURE_CLI " " + arguments, xdotoolArguments);
  }
  // The same for a shell command that ends up running the command.
  int runCommandWithInput(const std::string& command, const std::string& xdotoolArguments) {
    const std::string script = "(" + command + " > '" + (dir_ / "out").string() +
                               "' 2> '" + (dir_ / "err").string() + "'; echo \\$? > '" + (dir_ / "rc").string() +
                               "') & timeout 30 xdotool search --sync --onlyvisible --name 'Pictova selection overlay' >/dev/null; "
                               "sleep 0.3; xdotool " + xdotoolArguments + "; wait";
    display_.run("sh -c \"" + script + "\"");
    return std::stoi(readText(dir_ / "rc"));
  }

  testing::ScopedHome home_;
  testing::PrivateDisplay display_{testing::displayOptions(1024, 768)};
  std::filesystem::path dir_ = home_.home();
};

TEST_F(CaptureCommandTest, WritesThePngToStandardOutputAndTheGeometryToStandardError) {
  ASSERT_TRUE(display_.ready()) << display_.error();
  ASSERT_NE(display_.showWindow({"--pattern", "--override-redirect", "--geometry", "500x400+100+100"}), 0u);
  const int status = runWithInput("-o -", "mousemove 200 150 mousedown 1 sleep 0.05 mousemove 300 200 sleep 0.05 "
                                          "mousemove 320 230 sleep 0.05 mouseup 1");
  EXPECT_EQ(status, 0) << readText(dir_ / "err");
  EXPECT_NE(readText(dir_ / "err").find("120x80+200+150\n"), std::string::npos) << readText(dir_ / "err");
  auto png = testing::readPngFile(dir_ / "out");
  ASSERT_TRUE(png);
  ASSERT_EQ(png->pixels.width(), 120);
  ASSERT_EQ(png->pixels.height(), 80);
  EXPECT_EQ(png->dpi, 72);
  EXPECT_EQ(testing::rgbAt(png->pixels, 10, 20), testing::patternColor(110, 70));
}

// The command leaves nothing but the target behind. The PNG is written to a new file beside the
// target and renamed over it; that file was once "<target>.part-<pid>", a name known in
// advance, so a link planted there redirected the write. Without a runtime folder the capture
// lives in a temporary folder, which goes too.
TEST_F(CaptureCommandTest, WritesOnlyTheTargetAndFollowsNoLinkPlantedBesideIt) {
  ASSERT_TRUE(display_.ready()) << display_.error();
  ASSERT_NE(display_.showWindow({"--pattern", "--override-redirect", "--geometry", "500x400+100+100"}), 0u);
  const auto target = dir_ / "shot.png";
  const auto victim = dir_ / "victim.txt";
  const auto tmp = dir_ / "tmp";
  std::filesystem::create_directories(tmp);
  { std::ofstream(victim) << "keep"; }
  // The shell plants the link under its own pid, which the command keeps: exec, then env's exec.
  const std::string command = "sh -c 'ln -s " + victim.string() + " " + target.string() + ".part-\\$\\$; exec env " +
                              "-u XDG_RUNTIME_DIR TMPDIR=" + tmp.string() + " " + PICTOVA_CAPTURE_CLI + " -o " +
                              target.string() + "'";
  const int status = runCommandWithInput(command, "mousemove 200 150 mousedown 1 sleep 0.05 mousemove 300 200 "
                                                  "sleep 0.05 mousemove 320 230 sleep 0.05 mouseup 1");
  EXPECT_EQ(status, 0) << readText(dir_ / "err");
  EXPECT_EQ(readText(victim), "keep");
  EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(target)));
  auto png = testing::readPngFile(target);
  ASSERT_TRUE(png);
  EXPECT_EQ(png->pixels.width(), 120);
  for (const auto& entry : std::filesystem::directory_iterator(dir_))
    EXPECT_TRUE(entry.is_symlink() || entry.path().extension() != ".part") << "left behind: " << entry.path();
  EXPECT_TRUE(std::filesystem::is_empty(tmp));
}

TEST_F(CaptureCommandTest, EscapeExitsWithOneAndWritesNothing) {
  ASSERT_TRUE(display_.ready()) << display_.error();
  const auto target = dir_ / "shot.png";
  const int status = runWithInput("-o '" + target.string() + "'", "key Escape");
  EXPECT_EQ(status, 1) << readText(dir_ / "err");
  EXPECT_FALSE(std::filesystem::exists(target));
}

TEST_F(CaptureCommandTest, BadArgumentsAndMissingFoldersFailWithTwo) {
  ASSERT_TRUE(display_.ready()) << display_.error();
  for (const std::string arguments : {"--delay -5", "--delay soon", "--bogus", "-o /nonexistent/folder/x.png"}) {
    const int status = display_.run(std::string(PICTOVA_CAPTURE_CLI) + " " + arguments + " 2>/dev/null");
    EXPECT_EQ(WEXITSTATUS(status), 2) << arguments;
  }
}

TEST_F(CaptureCommandTest, WithoutAnXDisplayItPrintsThePermissionsWindowsText) {
  struct Case {
    const char* environment;  // for env(1)
    const char* display;      // the same for this process: DISPLAY, nullptr to unset
    const char* wayland;      // WAYLAND_DISPLAY
    const char* mentions;
  };
  const Case cases[] = {
      {"-u DISPLAY WAYLAND_DISPLAY=wayland-0 PICTOVA_BACKEND=x11", nullptr, "wayland-0", "Wayland"},
      {"-u DISPLAY -u WAYLAND_DISPLAY", nullptr, nullptr, "DISPLAY is not set"},
      {"-u WAYLAND_DISPLAY DISPLAY=:4321", ":4321", nullptr, "cannot be opened"},
  };
  const std::string ownDisplay = display_.name();
  for (const auto& c : cases) {
    const int status = std::system(("env " + std::string(c.environment) + " " PICTOVA_CAPTURE_CLI " -o '" +
                                    (dir_ / "x.png").string() + "' 2> '" + (dir_ / "err").string() + "'")
                                       .c_str());
    EXPECT_EQ(WEXITSTATUS(status), 2) << c.environment;
    // What the permissions window would say in the same session.
    c.display ? setenv("DISPLAY", c.display, 1) : unsetenv("DISPLAY");
    c.wayland ? setenv("WAYLAND_DISPLAY", c.wayland, 1) : unsetenv("WAYLAND_DISPLAY");
    const x11::ScreenAccessCheck check = x11::checkScreenAccess();
    setenv("DISPLAY", ownDisplay.c_str(), 1);
    unsetenv("WAYLAND_DISPLAY");
    EXPECT_FALSE(check.granted);
    const std::string text = readText(dir_ / "err");
    EXPECT_EQ(text, "pictova capture: " + x11::permissionsText(check) + "\n") << c.environment;
    EXPECT_NE(text.find(c.mentions), std::string::npos) << text;
    EXPECT_NE(text.find("X11 session"), std::string::npos) << text;
  }
  EXPECT_FALSE(std::filesystem::exists(dir_ / "x.png"));
}

}  // namespace
}  // namespace pictova
