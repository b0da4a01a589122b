// "Hide Windows" closes each editor the way the user's close does: the editor finishes its
// picture (archived in the Output folder) before its window goes.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "ProgramProcess.h"
#include "RenderedText.h"
#include "image/ImageEncoders.h"
#include "support/TestEnvironment.h"

namespace pictova {
namespace {

using testing::Program;
using testing::readFile;
using testing::run;
using testing::waitFor;

// A missing folder counts as 0, since the Output folder need not exist before the first archive.
// Names that start with a dot are left out of the count, and so are subfolders.
std::size_t filesIn(const std::filesystem::path& folder) {
  std::error_code ec;
  std::size_t count = 0;
  if (!std::filesystem::is_directory(folder, ec)) return 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
    count += entry.is_regular_file(ec) && entry.path().filename().string()[0] != '.';
  return count;
}

bool editorHasFocus() {
  const std::string window = run("xdotool getactivewindow 2>/dev/null");
  // The title is asked for only when there is an active window. An empty answer from the first
  // command therefore means no focus, not an error.
  return !window.empty() && run("xdotool getwindowname " + window + " 2>/dev/null").find(" - Pictova") != std::string::npos;
}

TEST(HideWindowsTest, EveryEditorClosesThroughItsOwnClose) {
  testing::ScopedHome home;
  const auto logFile = home.cacheHome() / "pictova" / "pictova.log";
  const auto output = home.home() / ".local" / "share" / "pictova" / "Archives" / "Output";
  const auto image = home.home() / "picture.png";
  {
    const auto rendered = testing::renderText({{"A picture to close"}, 28});
    const auto png = encodeInterlacedPNG(rendered.bitmap);
    ASSERT_TRUE(png);
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the program is told to open it.
    std::ofstream(image, std::ios::binary).write(reinterpret_cast<const char*>(png->data()), png->size());
  }
  Program program({});
  ASSERT_TRUE(waitFor([&] { return readFile(logFile).find("Pictova is running") != std::string::npos; }, 60));
  Program open({"open", image.string()});
  EXPECT_EQ(open.wait(60), 0);
  ASSERT_TRUE(waitFor(editorHasFocus, 60)) << readFile(logFile);
  // This is the baseline: an editor that is merely open has archived nothing, so the one file seen
  // later comes from the close.
  EXPECT_EQ(filesIn(output), 0u);

  Program hide({"hide-windows"});
  EXPECT_EQ(hide.wait(60), 0);
  // The exit of the hide-windows process is not taken as proof that the editor is gone. Focus and
  // archive are polled separately, as the file may appear later than the window goes.
  EXPECT_TRUE(waitFor([&] { return !editorHasFocus(); }, 60));
  // The close finished the picture and archived it.
  EXPECT_TRUE(waitFor([&] { return filesIn(output) == 1; }, 60)) << readFile(logFile);
  EXPECT_NE(readFile(logFile).find("Command \"hide-windows\""), std::string::npos);

  Program quit({"quit"});
  EXPECT_EQ(quit.wait(60), 0);
  EXPECT_EQ(program.wait(60), 0);
}

}  // namespace
}  // namespace pictova
