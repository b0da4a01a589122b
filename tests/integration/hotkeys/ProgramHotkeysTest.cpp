// The real program on the shared test display, its global shortcuts pressed with xdotool: the
// capture shortcut ends in an editor window, the copy shortcut on the clipboard.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <span>

#include "ProgramProcess.h"
#include "foundation/SettingsStore.h"
#include "image/ImageDecoder.h"
#include "support/TestEnvironment.h"

namespace pictova {
namespace {

using testing::Program;
using testing::readFile;
using testing::run;
using testing::waitFor;

constexpr const char* kOverlayName = "Pictova selection overlay";

class ProgramHotkeysTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // An empty clipboard to begin with (xclip stays behind to serve it, so not through a pipe).
    std::system("xclip -selection clipboard -i /dev/null >/dev/null 2>&1");
  }

  bool logHas(const std::string& text) const { return readFile(logFile).find(text) != std::string::npos; }
  std::size_t logCount(const std::string& text) const {
    const std::string log = readFile(logFile);
    std::size_t count = 0;
    for (auto at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++count;
    return count;
  }
  // Waits until the program runs with both default shortcuts grabbed.
  void startResident(Program& program) {
    ASSERT_TRUE(waitFor([&] { return logHas("Pictova is running"); })) << readFile(logFile);
    ASSERT_TRUE(logHas("global shortcut <Control><Alt><Super>4 registered")) << readFile(logFile);
    ASSERT_TRUE(logHas("global shortcut <Control><Alt><Super>5 registered")) << readFile(logFile);
    ASSERT_TRUE(program.running());
  }
  // Waits for the selection overlay, then drags a region 160 by 100.
  int dragRegion() {
    return onOverlay("mousemove 300 200 mousedown 1 sleep 0.05 mousemove 380 250 sleep 0.05 "
                     "mousemove 460 300 sleep 0.05 mouseup 1");
  }
  // Waits for the selection overlay, then runs the xdotool commands.
  static int onOverlay(const std::string& xdotoolCommands) {
    // Asked again until found: a search stops at the first window that goes away while it looks
    // (the tray icon's window does, in a session without a tray).
    return std::system(("timeout 30 sh -c \"until xdotool search --onlyvisible --name '" + std::string(kOverlayName) +
                        "' >/dev/null 2>&1; do sleep 0.1; done\" && sleep 0.3 && xdotool " + xdotoolCommands)
                           .c_str());
  }
  static bool editorOnScreen() {
    return std::system("xdotool search --onlyvisible --name ' - Pictova ' >/dev/null 2>&1") == 0;
  }
  static std::size_t clipboardPNGSize() {
    if (run("timeout 5 xclip -selection clipboard -t TARGETS -o 2>/dev/null").find("image/png") == std::string::npos)
      return 0;
    const std::string bytes = run("timeout 10 xclip -selection clipboard -t image/png -o 2>/dev/null");
    auto decoded = decodeImage(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                                             bytes.size()));
    return decoded ? static_cast<std::size_t>(decoded.image->pixels.width()) : 0;
  }

  testing::ScopedHome home;
  std::filesystem::path logFile = home.cacheHome() / "pictova" / "pictova.log";
};

TEST_F(ProgramHotkeysTest, TheDefaultShortcutsCaptureIntoTheEditorAndOntoTheClipboard) {
  Program program({});
  startResident(program);
  ASSERT_FALSE(editorOnScreen());

  ASSERT_EQ(std::system("xdotool key ctrl+alt+super+4"), 0);
  ASSERT_EQ(dragRegion(), 0) << readFile(logFile);
  EXPECT_TRUE(waitFor(editorOnScreen)) << readFile(logFile);
  EXPECT_EQ(logCount("Hotkey activated"), 1u);
  EXPECT_EQ(clipboardPNGSize(), 0u);

  ASSERT_EQ(std::system("xdotool key ctrl+alt+super+5"), 0);
  ASSERT_EQ(dragRegion(), 0) << readFile(logFile);
  // The finished picture: the 160 × 100 capture on its background, so wider than the capture.
  std::size_t width = 0;
  EXPECT_TRUE(waitFor([&] { return (width = clipboardPNGSize()) > 0; })) << readFile(logFile);
  EXPECT_GT(width, 160u);
  EXPECT_EQ(logCount("Hotkey activated"), 2u);

  Program quit({"quit"});
  EXPECT_EQ(quit.wait(), 0);
  EXPECT_EQ(program.wait(), 0);
}

// With the copy shortcut switched off in the settings, its keys start nothing.
TEST_F(ProgramHotkeysTest, ADisabledShortcutIsNotRegistered) {
  {
    SettingsStore settings(home.configHome() / "pictova" / "settings.json");
    settings.set("take-and-copy-to-clipboard-hotkey-enabled", false);
  }
  Program program({});
  ASSERT_TRUE(waitFor([&] { return logHas("Pictova is running"); })) << readFile(logFile);
  EXPECT_TRUE(logHas("global shortcut <Control><Alt><Super>4 registered"));
  EXPECT_FALSE(logHas("<Control><Alt><Super>5"));
  // The copy shortcut goes by unheard; the capture shortcut after it is heard.
  ASSERT_EQ(std::system("xdotool key ctrl+alt+super+5 key ctrl+alt+super+4"), 0);
  EXPECT_TRUE(waitFor([&] { return logHas("Hotkey activated"); }));
  ASSERT_EQ(onOverlay("key Escape"), 0);
  EXPECT_TRUE(waitFor([&] { return logHas("unable to get capture artifact"); })) << readFile(logFile);
  EXPECT_EQ(logCount("Hotkey activated"), 1u);
  EXPECT_EQ(logCount("Command \"copy\""), 0u);

  Program quit({"quit"});
  EXPECT_EQ(quit.wait(), 0);
  EXPECT_EQ(program.wait(), 0);
}

}  // namespace
}  // namespace pictova
