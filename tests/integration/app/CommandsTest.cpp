// The commands to the running program, end to end: the real binary under the test display and
// the session bus, driven as a user drives it (a second start, xdotool on the overlay) and as a
// desktop shortcut does (the exported actions).
#include <gtest/gtest.h>

#include <gio/gio.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>

#include "ProgramProcess.h"
#include "image/ImageDecoder.h"
#include "image/ImageEncoders.h"
#include "image/PixelBuffer.h"
#include "support/TestEnvironment.h"

namespace pictova {
namespace {

using testing::Program;
using testing::readFile;
using testing::waitFor;

constexpr const char* kOverlayName = "Pictova selection overlay";

// Files that have appeared whole: a copy is written under a hidden name first.
std::vector<std::filesystem::path> filesUnder(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> found;
  std::error_code ec;
  if (!std::filesystem::is_directory(folder, ec)) return found;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder, ec))
    if (entry.is_regular_file(ec) && entry.path().filename().string()[0] != '.') found.push_back(entry.path());
  return found;
}

mode_t modeOf(const std::filesystem::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 ? (info.st_mode & 07777) : 0;
}

// Calls one of the program's exported actions over the session bus, as a desktop shortcut would.
bool activateAction(const char* name, GVariant* parameter = nullptr) {
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (!bus) {
    ADD_FAILURE() << error->message;
    g_error_free(error);
    return false;
  }
  GVariantBuilder parameters;
  g_variant_builder_init(&parameters, G_VARIANT_TYPE("av"));
  if (parameter) g_variant_builder_add(&parameters, "v", parameter);
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "app.pictova.Pictova", "/app/pictova/Pictova", "org.gtk.Actions", "Activate",
      g_variant_new("(sava{sv})", name, &parameters, nullptr), nullptr, G_DBUS_CALL_FLAGS_NONE, 10000, nullptr, &error);
  g_object_unref(bus);
  if (!reply) {
    ADD_FAILURE() << name << ": " << error->message;
    g_error_free(error);
    return false;
  }
  g_variant_unref(reply);
  return true;
}

class CommandsTest : public ::testing::Test {
 protected:
  testing::ScopedHome home;
  std::filesystem::path logFile = home.cacheHome() / "pictova" / "pictova.log";
  // Where registration puts the archive folder in the test's HOME.
  std::filesystem::path rawFolder = home.home() / ".local" / "share" / "pictova" / "Archives" / "raw";

  bool logHas(const std::string& text) const { return readFile(logFile).find(text) != std::string::npos; }
  bool waitForLog(const std::string& text) {
    const bool seen = waitFor([&] { return logHas(text); });
    EXPECT_TRUE(seen) << "no \"" << text << "\" in the log:\n" << readFile(logFile);
    return seen;
  }
  void startResident(Program& program) {
    ASSERT_TRUE(waitFor([&] { return logHas("Pictova is running"); })) << readFile(logFile);
    ASSERT_TRUE(program.running());
  }
  // Waits for the selection overlay to be on screen, then sends xdotool input.
  int onOverlay(const std::string& xdotoolArguments) {
    // Asked again until found: a search stops at the first window that goes away while it looks
    // (the tray icon's window does, in a session without a tray).
    return std::system(("timeout 30 sh -c \"until xdotool search --onlyvisible --name '" + std::string(kOverlayName) +
                        "' >/dev/null 2>&1; do sleep 0.1; done\" && sleep 0.3 && xdotool " + xdotoolArguments)
                           .c_str());
  }
  bool overlayGone() {
    return waitFor([] { return std::system(("xdotool search --onlyvisible --name '" + std::string(kOverlayName) +
                                            "' >/dev/null 2>&1").c_str()) != 0; });
  }
  std::filesystem::path writeImage(const std::string& name, int width, int height) {
    auto pixels = PixelBuffer::create(width, height);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        std::uint8_t* p = pixels->pixel(x, y);
        p[0] = static_cast<std::uint8_t>(x * 7);
        p[1] = static_cast<std::uint8_t>(y * 5);
        p[2] = 90;
        p[3] = 255;
      }
    const auto bytes = encodeInterlacedPNG(*pixels);
    const auto path = home.home() / name;
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes->data()),
                                                 static_cast<std::streamsize>(bytes->size()));
    return path;
  }
};

TEST_F(CommandsTest, QuitFromASecondStartEndsTheProgramAndRemovesItsPrivateFiles) {
  Program first({});
  startResident(first);
  const auto runtimeFolder = home.runtimeDir() / "pictova";
  ASSERT_FALSE(std::filesystem::is_empty(runtimeFolder));

  Program quit({"quit"});
  EXPECT_EQ(quit.wait(), 0);
  EXPECT_EQ(first.wait(), 0);
  EXPECT_TRUE(logHas("Another start handed over the command \"quit\"")) << readFile(logFile);
  EXPECT_TRUE(logHas("Pictova quits"));
  EXPECT_TRUE(std::filesystem::is_empty(runtimeFolder));
}

TEST_F(CommandsTest, TheActionsAreExportedOnTheSessionBus) {
  Program first({});
  startResident(first);
  const auto image = writeImage("bus.png", 30, 20);
  const char* paths[] = {image.c_str(), nullptr};
  ASSERT_TRUE(activateAction("open", g_variant_new_strv(paths, -1)));
  ASSERT_TRUE(waitFor([&] { return filesUnder(rawFolder).size() == 1; })) << readFile(logFile);
  EXPECT_TRUE(logHas("Command \"open\""));

  ASSERT_TRUE(activateAction("quit"));
  EXPECT_EQ(first.wait(), 0);
  EXPECT_TRUE(logHas("Pictova quits"));
}

TEST_F(CommandsTest, OpenRefusesWhatIsNotAReadableImageAndDoesNothingElse) {
  Program first({});
  startResident(first);
  const auto text = home.home() / "notes.txt";
  { std::ofstream(text) << "just some words\n"; }
  const auto folder = home.home() / "folder.png";
  std::filesystem::create_directories(folder);
  struct Case {
    std::filesystem::path file;
    std::string message;
  };
  const Case cases[] = {
      {text, "The file you selected is not an image or have unsupported format."},
      {home.home() / "missing.png", "cannot read the file (cannot open: No such file or directory)"},
      {folder, "cannot read the file (not a regular file)"},
  };
  const auto errors = home.home() / "stderr";
  for (const auto& c : cases) {
    Program open({"open", c.file.string()}, {}, errors);
    EXPECT_EQ(open.wait(), 1) << c.file;
    EXPECT_EQ(readFile(errors), "pictova open: " + c.file.string() + ": " + c.message + "\n");
  }
  // Nothing was backed up, and no copy of anything was made for an editor.
  EXPECT_FALSE(std::filesystem::exists(rawFolder));
  for (const auto& file : filesUnder(home.runtimeDir())) EXPECT_NE(file.extension(), ".png") << file;
  EXPECT_FALSE(logHas("picURL"));

  Program quit({"quit"});
  EXPECT_EQ(quit.wait(), 0);
  EXPECT_EQ(first.wait(), 0);
}

TEST_F(CommandsTest, OpenBacksAnImageUpPrivatelyBeforeItGoesToAnEditor) {
  Program first({});
  startResident(first);
  const auto image = writeImage("picture.png", 40, 30);
  Program open({"open", image.string()});
  EXPECT_EQ(open.wait(), 0);
  std::vector<std::filesystem::path> copies;
  ASSERT_TRUE(waitFor([&] { return (copies = filesUnder(rawFolder)).size() == 1; })) << readFile(logFile);
  EXPECT_EQ(readFile(copies[0]), readFile(image));
  EXPECT_EQ(modeOf(copies[0]), 0600u);
  EXPECT_EQ(modeOf(rawFolder), 0700u);

  Program quit({"quit"});
  EXPECT_EQ(quit.wait(), 0);
  EXPECT_EQ(first.wait(), 0);
}

// "pictova edit" with no program running becomes the program, captures, and keeps the raw capture.
TEST_F(CommandsTest, EditStartsTheProgramAndCaptures) {
  Program edit({"edit"});
  ASSERT_EQ(onOverlay("mousemove 200 150 mousedown 1 sleep 0.05 mousemove 300 200 sleep 0.05 "
                      "mousemove 320 230 sleep 0.05 mouseup 1"),
            0);
  std::vector<std::filesystem::path> copies;
  ASSERT_TRUE(waitFor([&] { return (copies = filesUnder(rawFolder)).size() == 1; })) << readFile(logFile);
  const auto decoded = decodeImageFile(copies[0]);
  ASSERT_TRUE(decoded) << decoded.message;
  EXPECT_EQ(decoded.image->pixels.width(), 120);
  EXPECT_EQ(decoded.image->pixels.height(), 80);
  EXPECT_EQ(modeOf(copies[0]), 0600u);
  EXPECT_TRUE(edit.running());

  Program quit({"quit"});
  EXPECT_EQ(quit.wait(), 0);
  EXPECT_EQ(edit.wait(), 0);
}

// One copy workflow at a time: a second request while the first selects starts nothing; a
// cancelled selection frees the way for the next.
TEST_F(CommandsTest, CopyRunsOneWorkflowAtATimeAndACancelEndsIt) {
  Program first({});
  startResident(first);
  Program copy({"copy"});
  EXPECT_EQ(copy.wait(), 0);
  ASSERT_EQ(onOverlay("mousemove 100 100"), 0);
  Program again({"copy"});
  EXPECT_EQ(again.wait(), 0);
  waitForLog("copy shortcut ignored while another copy workflow is active");

  ASSERT_EQ(onOverlay("key Escape"), 0);
  ASSERT_TRUE(overlayGone());
  waitForLog("unable to get capture artifact");
  Program next({"copy"});
  EXPECT_EQ(next.wait(), 0);
  ASSERT_EQ(onOverlay("key Escape"), 0);
  ASSERT_TRUE(overlayGone());
  const std::string log = readFile(logFile);
  std::size_t ignored = 0;
  for (auto at = log.find("copy shortcut ignored"); at != std::string::npos; at = log.find("copy shortcut ignored", at + 1))
    ++ignored;
  EXPECT_EQ(ignored, 1u) << log;
  EXPECT_FALSE(std::filesystem::exists(rawFolder));

  Program quit({"quit"});
  EXPECT_EQ(quit.wait(), 0);
  EXPECT_EQ(first.wait(), 0);
}

// A request while another capture selects is refused and releases its copy gate; quitting with
// the overlay on screen ends the program cleanly.
TEST_F(CommandsTest, QuitWhileSelectingEndsCleanly) {
  Program edit({"edit"});
  ASSERT_EQ(onOverlay("mousemove 50 50"), 0);
  Program copy({"copy"});
  EXPECT_EQ(copy.wait(), 0);
  waitForLog("capture request ignored because another capture is already active");
  waitForLog("unable to get capture artifact");
  Program quit({"quit"});
  EXPECT_EQ(quit.wait(), 0);
  EXPECT_EQ(edit.wait(), 0);
  EXPECT_TRUE(overlayGone());
  EXPECT_FALSE(std::filesystem::exists(rawFolder));
}

}  // namespace
}  // namespace pictova
