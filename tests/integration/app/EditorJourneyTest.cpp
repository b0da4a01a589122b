// The editor journey end to end, as a user makes it: the real program under the test display,
// a region dragged with xdotool, keys typed into the editor window, the clipboard read back with
// xclip, the files looked at on disk.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>

#include <sqlite3.h>

#include "ProgramProcess.h"
#include "RenderedText.h"
#include "foundation/SettingsStore.h"
#include "style/EditorPresetManager.h"
#include "image/ImageDecoder.h"
#include "image/ImageEncoders.h"
#include "image/PixelBuffer.h"
#include "support/PixelSearch.h"
#include "support/TestEnvironment.h"

namespace pictova {
namespace {

using testing::emptyClipboard;
using testing::Program;
using testing::readFile;
using testing::run;
using testing::waitFor;

constexpr const char* kOverlayName = "Pictova selection overlay";

// The pictures written whole in a folder (a file is written under a temporary name first).
std::vector<std::filesystem::path> filesIn(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> found;
  std::error_code ec;
  if (!std::filesystem::is_directory(folder, ec)) return found;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
    if (entry.is_regular_file(ec) && entry.path().filename().string()[0] != '.' && entry.path().extension() == ".png")
      found.push_back(entry.path());
  return found;
}

std::optional<PixelBuffer> decodeBytes(const std::string& bytes) {
  if (bytes.empty()) return std::nullopt;
  auto decoded = decodeImage(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                                           bytes.size()));
  if (!decoded) return std::nullopt;
  return std::move(decoded.image->pixels);
}

// The PNG the clipboard offers, decoded; none when it offers none.
std::optional<PixelBuffer> clipboardPNG() {
  const std::string targets = run("timeout 5 xclip -selection clipboard -t TARGETS -o 2>/dev/null");
  if (targets.find("image/png") == std::string::npos) return std::nullopt;
  return decodeBytes(run("timeout 10 xclip -selection clipboard -t image/png -o 2>/dev/null"));
}

// A window's place on the screen, as xwininfo tells it.
struct WindowFrame {
  int x = 0, y = 0, width = 0, height = 0;
  bool viewable = false;
};
WindowFrame windowFrame(const std::string& id) {
  const std::string info = run("xwininfo -id " + id);
  WindowFrame frame;
  std::smatch m;
  if (std::regex_search(info, m, std::regex("Absolute upper-left X:\\s+(-?\\d+)"))) frame.x = std::stoi(m[1]);
  if (std::regex_search(info, m, std::regex("Absolute upper-left Y:\\s+(-?\\d+)"))) frame.y = std::stoi(m[1]);
  if (std::regex_search(info, m, std::regex("Width:\\s+(\\d+)"))) frame.width = std::stoi(m[1]);
  if (std::regex_search(info, m, std::regex("Height:\\s+(\\d+)"))) frame.height = std::stoi(m[1]);
  frame.viewable = info.find("Map State: IsViewable") != std::string::npos;
  return frame;
}

using testing::findInside;
using testing::findPart;

// Its middle, away from the rounded corners the frame cuts off.
std::optional<std::pair<int, int>> findInside(const PixelBuffer& outer, const PixelBuffer& inner) {
  return findInside(outer, inner, inner.width() / 5, inner.height() / 5);
}

// Across its whole width, the rows clear of the rounded corners: unlike its middle alone, a
// repeating pattern does not match shifted by a period.
std::optional<std::pair<int, int>> findWhole(const PixelBuffer& outer, const PixelBuffer& inner) {
  return findInside(outer, inner, 0, 24);
}

// Its first rows, clear of the rounded corners: for a capture with annotations drawn lower down.
std::optional<std::pair<int, int>> findTopRows(const PixelBuffer& outer, const PixelBuffer& inner, int rows) {
  const int margin = 22;
  return findPart(outer, inner, margin, 0, inner.width() - margin, rows);
}

// The whole screen as it shows now.
std::optional<PixelBuffer> screenPicture() { return decodeBytes(run("timeout 20 import -window root png:- 2>/dev/null")); }

// Presses at a point of the screen, moves in steps and releases at another.
void dragOnScreen(int x0, int y0, int x1, int y1) {
  const auto at = [](int x, int y) { return std::to_string(x) + " " + std::to_string(y); };
  const std::string command = "xdotool mousemove " + at(x0, y0) + " mousedown 1 sleep 0.1 mousemove " +
                              at(x0 + 3, y0 + 3) + " sleep 0.05 mousemove " + at((x0 + x1) / 2, (y0 + y1) / 2) +
                              " sleep 0.05 mousemove " + at(x1, y1) + " sleep 0.1 mouseup 1";
  ASSERT_EQ(std::system(command.c_str()), 0);
}

// How many pixels of the rectangle (in capture coordinates) show the capture unchanged, where
// the capture sits at `at` in the picture.
int unchangedPixels(const PixelBuffer& picture, std::pair<int, int> at, const PixelBuffer& capture, int left, int top,
                    int right, int bottom) {
  int same = 0;
  for (int y = top; y < bottom; ++y)
    for (int x = left; x < right; ++x) {
      const std::uint8_t* a = picture.pixel(at.first + x, at.second + y);
      const std::uint8_t* b = capture.pixel(x, y);
      same += a[0] == b[0] && a[1] == b[1] && a[2] == b[2];
    }
  return same;
}

class EditorJourneyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The program starts from these settings: files go to folders of this test.
    SettingsStore settings(home.configHome() / "pictova" / "settings.json");
    settings.set("settings.save-path", saveFolder.string());
    settings.set("settings.screenshot-path", archiveFolder.string());
    settings.set("settings.close-after-copy", closeAfterCopy());
    settings.flush();
    std::filesystem::create_directories(saveFolder);
    emptyClipboard();
  }

  virtual bool closeAfterCopy() const { return false; }
  void expectCopiedAddressesCovered(bool afterWarmEditor);

  bool logHas(const std::string& text) const { return readFile(logFile).find(text) != std::string::npos; }
  void startResident(Program& program) {
    ASSERT_TRUE(waitFor([&] { return logHas("Pictova is running"); })) << readFile(logFile);
    ASSERT_TRUE(program.running());
  }
  // Waits for the selection overlay, then drags from (x, y) over width × height.
  int dragRegion(int x, int y, int width, int height) {
    const std::string drag = "mousemove " + std::to_string(x) + " " + std::to_string(y) + " mousedown 1 sleep 0.05 " +
                             "mousemove " + std::to_string(x + width / 2) + " " + std::to_string(y + height / 2) +
                             " sleep 0.05 mousemove " + std::to_string(x + width) + " " + std::to_string(y + height) +
                             " sleep 0.05 mouseup 1";
    // Asked again until found: a search stops at the first window that goes away while it looks
    // (the tray icon's window does, in a session without a tray).
    return std::system(("timeout 30 sh -c \"until xdotool search --onlyvisible --name '" + std::string(kOverlayName) +
                        "' >/dev/null 2>&1; do sleep 0.1; done\" && sleep 0.3 && xdotool " + drag)
                           .c_str());
  }
  // The editor windows the user can see: mapped, titled by the editor, and on the screen.
  std::vector<std::string> editorsOnScreen() {
    std::vector<std::string> shown;
    std::istringstream ids(run("xdotool search --onlyvisible --name ' - Pictova ' 2>/dev/null"));
    const std::string screen = run("xdotool getdisplaygeometry");
    int screenWidth = 0, screenHeight = 0;
    std::sscanf(screen.c_str(), "%d %d", &screenWidth, &screenHeight);
    for (std::string id; ids >> id;) {
      const WindowFrame f = windowFrame(id);
      if (!f.viewable) continue;
      if (f.x + f.width <= 0 || f.y + f.height <= 0 || f.x >= screenWidth || f.y >= screenHeight) continue;
      shown.push_back(id);
    }
    return shown;
  }
  bool waitForEditorOnScreen(std::string* id = nullptr) {
    std::vector<std::string> shown;
    const bool seen = waitFor([&] { return !(shown = editorsOnScreen()).empty(); }, 60);
    if (seen && id) *id = shown.front();
    return seen;
  }
  // Types keys into the editor window.
  void keys(const std::string& window, const std::string& keys) {
    ASSERT_EQ(std::system(("xdotool windowactivate --sync " + window + " >/dev/null 2>&1; sleep 0.3; xdotool key " + keys)
                              .c_str()),
              0);
  }
  std::optional<PixelBuffer> waitForClipboardPNG() {
    std::optional<PixelBuffer> picture;
    waitFor([&] { return (picture = clipboardPNG()).has_value(); }, 60);
    return picture;
  }
  std::optional<PixelBuffer> onlyRawCapture() {
    std::vector<std::filesystem::path> raws;
    if (!waitFor([&] { return (raws = filesIn(archiveFolder / "raw")).size() == 1; })) return std::nullopt;
    auto decoded = decodeImageFile(raws[0]);
    if (!decoded) return std::nullopt;
    return std::move(decoded.image->pixels);
  }
  // Where the capture shows on the screen, top-left: inside the editor's window (the pattern
  // window the capture came from is elsewhere on the screen too, under the editor or beside it).
  // With an arrow drawn on it, only the rows above the arrow are compared.
  std::optional<std::pair<int, int>> captureOnScreen(const std::string& editor, const PixelBuffer& raw,
                                                     bool arrowDrawn = false) {
    const WindowFrame frame = windowFrame(editor);
    const int x = frame.x, y = frame.y, width = frame.width, height = frame.height;
    std::optional<std::pair<int, int>> found;
    waitFor([&] {
      const auto screen = screenPicture();
      if (!screen || width <= 0 || height <= 0) return false;
      const int right = std::min(screen->width(), x + width), bottom = std::min(screen->height(), y + height);
      auto window = PixelBuffer::create(right - std::max(x, 0), bottom - std::max(y, 0));
      if (!window) return false;
      for (int row = 0; row < window->height(); ++row)
        for (int column = 0; column < window->width(); ++column)
          std::copy_n(screen->pixel(std::max(x, 0) + column, std::max(y, 0) + row), 4, window->pixel(column, row));
      found = arrowDrawn ? findTopRows(*window, raw, 12) : findWhole(*window, raw);
      return found.has_value();
    }, 20);
    if (!found) return std::nullopt;
    return std::pair{std::max(x, 0) + found->first, std::max(y, 0) + found->second};
  }
  // The page's keys: 2 the arrow, 3 the redaction; each drawn with the pointer on the capture
  // shown at (left, top).
  void drawArrowAndRedaction(const std::string& editor, int left, int top) {
    keys(editor, "2");
    dragOnScreen(left + 20, top + 100, left + 110, top + 20);
    keys(editor, "3");
    dragOnScreen(left + 130, top + 30, left + 190, top + 110);
  }
  // The redaction hides what was under it, the arrow covers its middle, and the rest is as taken.
  static void expectArrowAndRedaction(const PixelBuffer& picture, std::pair<int, int> at, const PixelBuffer& raw) {
    EXPECT_LT(unchangedPixels(picture, at, raw, 135, 40, 185, 100), 50 * 60 / 10);
    EXPECT_LT(unchangedPixels(picture, at, raw, 62, 57, 68, 63), 36 / 2);
    EXPECT_EQ(unchangedPixels(picture, at, raw, 140, 0, 175, 20), 35 * 20);
    EXPECT_EQ(unchangedPixels(picture, at, raw, 0, 30, 10, 90), 10 * 60);
  }
  void quit(Program& program) {
    Program quitCommand({"quit"});
    EXPECT_EQ(quitCommand.wait(60), 0);
    EXPECT_EQ(program.wait(60), 0);
  }

  testing::ScopedHome home;
  std::filesystem::path logFile = home.cacheHome() / "pictova" / "pictova.log";
  std::filesystem::path saveFolder = home.home() / "saved";
  std::filesystem::path archiveFolder = home.home() / "archive";
};

// A helper program that shows a window and says "ready" once it is drawn; ended with the test.
class ShownWindow {
 public:
  explicit ShownWindow(const std::string& command)
      : program_(::popen(("echo $$; exec " + command).c_str(), "r")) {
    char line[128] = {};
    if (!program_ || !std::fgets(line, sizeof line, program_)) return;
    pid_ = std::atoi(line);
    ready_ = std::fgets(line, sizeof line, program_) && std::string(line).rfind("ready", 0) == 0;
  }
  ~ShownWindow() {
    if (!program_) return;
    if (pid_ > 0) ::kill(pid_, SIGTERM);
    ::pclose(program_);
  }
  bool ready() const { return ready_; }

 private:
  FILE* program_;
  pid_t pid_ = -1;
  bool ready_ = false;
};

// A window of known pixels for the captures.
class PatternWindow : public ShownWindow {
 public:
  PatternWindow(int x, int y, int width, int height)
      : ShownWindow("'" + std::string(PICTOVA_TEST_WINDOW) + "' --pattern --override-redirect --geometry " +
                    std::to_string(width) + "x" + std::to_string(height) + "+" + std::to_string(x) + "+" +
                    std::to_string(y)) {}
};

TEST_F(EditorJourneyTest, EditShowsTheCaptureAndTheKeysCopySaveAndClose) {
  PatternWindow pattern(100, 100, 400, 300);
  ASSERT_TRUE(pattern.ready());
  Program program({"edit"});
  ASSERT_EQ(dragRegion(150, 140, 160, 100), 0);

  // The editor comes up with the capture on the default background.
  std::string editor;
  ASSERT_TRUE(waitForEditorOnScreen(&editor)) << readFile(logFile);
  const auto raw = onlyRawCapture();
  ASSERT_TRUE(raw) << "no raw backup in " << (archiveFolder / "raw");
  EXPECT_EQ(raw->width(), 160);
  EXPECT_EQ(raw->height(), 100);
  const std::string title = run("xdotool getwindowname " + editor);
  EXPECT_TRUE(std::regex_search(title, std::regex("^Pictova-.+\\.png - Pictova "))) << title;

  // Ctrl+C: the canvas, with the capture in its middle, on the clipboard; the editor stays.
  keys(editor, "ctrl+c");
  auto copied = waitForClipboardPNG();
  ASSERT_TRUE(copied) << readFile(logFile);
  EXPECT_GT(copied->width(), raw->width());
  EXPECT_GT(copied->height(), raw->height());
  const auto at = findInside(*copied, *raw);
  ASSERT_TRUE(at) << "the capture is not in the copied picture";
  EXPECT_NEAR(at->first + raw->width() / 2, copied->width() / 2, copied->width() / 8);
  EXPECT_NEAR(at->second + raw->height() / 2, copied->height() / 2, copied->height() / 8);
  // Still there (asked again for a moment: one reading of the window list can come back empty
  // on a loaded machine, while a closed editor never comes back).
  EXPECT_TRUE(waitFor([&] { return !editorsOnScreen().empty(); }, 5));

  // Ctrl+W: the editor goes; what was copied stays readable.
  keys(editor, "ctrl+w");
  ASSERT_TRUE(waitFor([&] { return editorsOnScreen().empty(); })) << "the editor did not close";
  auto still = clipboardPNG();
  ASSERT_TRUE(still) << "the clipboard lost the picture when the editor closed";
  EXPECT_EQ(still->width(), copied->width());
  EXPECT_EQ(still->height(), copied->height());

  // A second capture, saved with Ctrl+S into the save folder under the template's name.
  Program edit({"edit"});
  EXPECT_EQ(edit.wait(), 0);
  ASSERT_EQ(dragRegion(200, 200, 120, 90), 0);
  ASSERT_TRUE(waitForEditorOnScreen(&editor)) << readFile(logFile);
  const std::string secondTitle = run("xdotool getwindowname " + editor);
  keys(editor, "ctrl+s");
  std::vector<std::filesystem::path> saved;
  ASSERT_TRUE(waitFor([&] { return (saved = filesIn(saveFolder)).size() == 1; })) << readFile(logFile);
  EXPECT_EQ(saved[0].filename().string() + " - Pictova", secondTitle.substr(0, saved[0].filename().string().size() + 10));
  const auto decoded = decodeImageFile(saved[0]);
  ASSERT_TRUE(decoded) << decoded.message;
  EXPECT_GT(decoded.image->pixels.width(), 120);
  EXPECT_TRUE(waitFor([&] { return editorsOnScreen().empty(); })) << "a saved editor closes";

  // After the program quits the clipboard keeps the picture only where a clipboard manager runs;
  // the test display has none, so nothing is claimed of it here.
  quit(program);
}

TEST_F(EditorJourneyTest, TheInspectorsKeysShapeTheCopiedPicture) {
  PatternWindow pattern(100, 100, 400, 300);
  ASSERT_TRUE(pattern.ready());
  Program program({"edit"});
  ASSERT_EQ(dragRegion(150, 140, 160, 100), 0);
  std::string editor;
  ASSERT_TRUE(waitForEditorOnScreen(&editor)) << readFile(logFile);
  keys(editor, "ctrl+c");
  const auto before = waitForClipboardPNG();
  ASSERT_TRUE(before) << readFile(logFile);
  EXPECT_NE(before->width(), before->height());

  // The padding slider by its mnemonic, down to nothing with Home; then the square ratio (Alt+1).
  emptyClipboard();
  keys(editor, "alt+p Home alt+1");
  keys(editor, "ctrl+c");
  const auto after = waitForClipboardPNG();
  ASSERT_TRUE(after) << readFile(logFile);
  EXPECT_EQ(after->width(), after->height()) << "the 1:1 ratio makes a square";
  EXPECT_EQ(after->width(), before->width() - 200) << "100 points of padding gone on each side";
  const auto raw = onlyRawCapture();
  ASSERT_TRUE(raw);
  EXPECT_TRUE(findInside(*after, *raw)) << "the capture is still in the picture";
  quit(program);
  SettingsStore stored(home.configHome() / "pictova" / "settings.json");
  EXPECT_EQ(stored.readDouble("settings.padding", -1), 0.0);
  EXPECT_EQ(stored.readString("settings.ratio", ""), "1:1");
}

TEST_F(EditorJourneyTest, AnArrowAndARedactionDrawnInTheEditorAreInTheCopiedPicture) {
  PatternWindow pattern(100, 100, 400, 300);
  ASSERT_TRUE(pattern.ready());
  Program program({"edit"});
  ASSERT_EQ(dragRegion(150, 140, 200, 120), 0);
  std::string editor;
  ASSERT_TRUE(waitForEditorOnScreen(&editor)) << readFile(logFile);
  const auto raw = onlyRawCapture();
  ASSERT_TRUE(raw);
  keys(editor, "ctrl+c");
  const auto before = waitForClipboardPNG();
  ASSERT_TRUE(before) << readFile(logFile);
  const auto inPicture = findWhole(*before, *raw);
  ASSERT_TRUE(inPicture);

  const auto onScreen = captureOnScreen(editor, *raw);
  ASSERT_TRUE(onScreen) << "the capture is not to be seen in the editor at 100%";
  drawArrowAndRedaction(editor, onScreen->first, onScreen->second);
  emptyClipboard();
  keys(editor, "ctrl+c");
  const auto after = waitForClipboardPNG();
  ASSERT_TRUE(after) << readFile(logFile);
  ASSERT_EQ(after->width(), before->width());
  ASSERT_EQ(after->height(), before->height());
  expectArrowAndRedaction(*after, *inPicture, *raw);
  quit(program);
}

// On the first start the preferences window shows its welcome hint, a modal popover. Its grab
// holds that window only: an editor opened meanwhile still takes its keys.
TEST_F(EditorJourneyTest, TheWelcomeHintOfTheFirstStartLeavesAnEditorItsKeys) {
  {
    SettingsStore settings(home.configHome() / "pictova" / "settings.json");
    settings.set("settings.hide-window-at-launch", false);
    settings.flush();
  }
  PatternWindow pattern(100, 100, 400, 300);
  ASSERT_TRUE(pattern.ready());
  Program program({});
  startResident(program);
  ASSERT_TRUE(waitFor([&] { return logHas("the welcome hint is shown"); }, 30)) << readFile(logFile);
  Program edit({"edit"});
  ASSERT_EQ(dragRegion(150, 140, 160, 100), 0);
  std::string editor;
  ASSERT_TRUE(waitForEditorOnScreen(&editor)) << readFile(logFile);
  // A moment later, as a user's hand comes: the hint's grab had taken hold by then.
  std::this_thread::sleep_for(std::chrono::seconds(2));
  keys(editor, "ctrl+c");
  EXPECT_TRUE(waitForClipboardPNG()) << readFile(logFile);
}

TEST_F(EditorJourneyTest, AClosedScreenshotReopensWithItsAnnotationsStillEditable) {
  PatternWindow pattern(100, 100, 400, 300);
  ASSERT_TRUE(pattern.ready());
  // The editor loads the capture into its warm page (the route whose annotations the history
  // keeps), not the generated document a capture made before any page is warm falls back to.
  Program program({});
  startResident(program);
  ASSERT_TRUE(waitFor([&] { return logHas("editor prewarm ready"); }, 60)) << readFile(logFile);
  Program edit({"edit"});
  ASSERT_EQ(dragRegion(150, 140, 200, 120), 0);
  std::string editor;
  ASSERT_TRUE(waitForEditorOnScreen(&editor)) << readFile(logFile);
  const auto raw = onlyRawCapture();
  ASSERT_TRUE(raw);
  auto onScreen = captureOnScreen(editor, *raw);
  ASSERT_TRUE(onScreen);
  drawArrowAndRedaction(editor, onScreen->first, onScreen->second);
  keys(editor, "ctrl+c");
  const auto drawn = waitForClipboardPNG();
  ASSERT_TRUE(drawn) << readFile(logFile);
  const auto inPicture = findTopRows(*drawn, *raw, 12);
  ASSERT_TRUE(inPicture);
  expectArrowAndRedaction(*drawn, *inPicture, *raw);
  keys(editor, "ctrl+w");
  ASSERT_TRUE(waitFor([&] { return editorsOnScreen().empty(); })) << "the editor did not close";

  // Reopened: the same picture, annotations and all.
  emptyClipboard();
  Program reopen({"reopen"});
  EXPECT_EQ(reopen.wait(60), 0);
  ASSERT_TRUE(waitForEditorOnScreen(&editor)) << readFile(logFile);
  keys(editor, "ctrl+c");
  const auto reopened = waitForClipboardPNG();
  ASSERT_TRUE(reopened) << readFile(logFile);
  ASSERT_EQ(reopened->width(), drawn->width());
  ASSERT_EQ(reopened->height(), drawn->height());
  EXPECT_TRUE(*reopened == *drawn) << "the reopened screenshot does not copy as it did before it was closed\n"
                                   << readFile(logFile);

  // The arrow is an annotation still: pressed on its middle and dragged down, it moves.
  onScreen = captureOnScreen(editor, *raw, /*arrowDrawn=*/true);
  ASSERT_TRUE(onScreen) << "the reopened capture is not to be seen in the editor";
  const int left = onScreen->first, top = onScreen->second;
  dragOnScreen(left + 65, top + 60, left + 65, top + 95);
  emptyClipboard();
  keys(editor, "ctrl+c");
  const auto moved = waitForClipboardPNG();
  ASSERT_TRUE(moved) << readFile(logFile);
  ASSERT_EQ(moved->width(), drawn->width());
  EXPECT_EQ(unchangedPixels(*moved, *inPicture, *raw, 62, 57, 68, 63), 36) << "the arrow left its old place";
  EXPECT_LT(unchangedPixels(*moved, *inPicture, *raw, 62, 92, 68, 98), 36 / 2) << "the arrow is in its new place";
  EXPECT_LT(unchangedPixels(*moved, *inPicture, *raw, 135, 40, 185, 100), 50 * 60 / 10) << "the redaction stayed";

  // The entry left the history with the reopen: nothing more to reopen.
  Program none({"reopen"});
  EXPECT_EQ(none.wait(60), 0);
  EXPECT_TRUE(waitFor([&] { return readFile(logFile).find("reopen: no recently closed screenshot") != std::string::npos; }))
      << readFile(logFile);
  quit(program);
}

// The screenshots the running program holds in its private folder (captures and opened images).
std::vector<std::filesystem::path> privateScreenshots(const std::filesystem::path& runtimeFolder) {
  std::vector<std::filesystem::path> found;
  std::error_code ec;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(runtimeFolder / "pictova", ec)) {
    const std::string name = entry.path().filename().string();
    if (entry.is_regular_file(ec) && name.rfind("Pictova-", 0) == 0 && entry.path().extension() == ".png")
      found.push_back(entry.path());
  }
  return found;
}

TEST_F(EditorJourneyTest, ElevenClosedScreenshotsKeepTheTenNewestAndTheOldestLeavesNothingOnDisk) {
  Program program({});
  startResident(program);
  std::optional<std::filesystem::path> first;
  for (int i = 0; i < 11; ++i) {
    auto pixels = PixelBuffer::create(120, 80);
    ASSERT_TRUE(pixels);
    for (int y = 0; y < 80; ++y)
      for (int x = 0; x < 120; ++x) {
        std::uint8_t* p = pixels->pixel(x, y);
        p[0] = static_cast<std::uint8_t>(20 * i), p[1] = static_cast<std::uint8_t>(x + y), p[2] = 90, p[3] = 255;
      }
    const auto file = home.home() / ("opened-" + std::to_string(i) + ".png");
    const auto png = encodeInterlacedPNG(*pixels);
    ASSERT_TRUE(png);
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(png->data()),
                                                static_cast<std::streamsize>(png->size()));
    Program open({"open", file.string()});
    ASSERT_EQ(open.wait(60), 0);
    std::string editor;
    ASSERT_TRUE(waitForEditorOnScreen(&editor)) << readFile(logFile);
    if (i == 0) {
      const auto held = privateScreenshots(home.runtimeDir());
      ASSERT_EQ(held.size(), 1u) << "the opened image's private copy";
      first = held[0];
    }
    keys(editor, "ctrl+w");
    ASSERT_TRUE(waitFor([&] { return editorsOnScreen().empty(); })) << "editor " << i << " did not close";
  }
  ASSERT_TRUE(waitFor([&] { return logHas("reopen history: screenshot 11 recorded"); })) << readFile(logFile);
  EXPECT_FALSE(std::filesystem::exists(*first)) << "the evicted oldest entry's copy is still on disk";
  EXPECT_EQ(privateScreenshots(home.runtimeDir()).size(), 10u);

  // The newest comes back first.
  Program reopen({"reopen"});
  EXPECT_EQ(reopen.wait(60), 0);
  ASSERT_TRUE(waitFor([&] { return logHas("reopening screenshot 11 of the history"); })) << readFile(logFile);
  ASSERT_TRUE(waitForEditorOnScreen()) << readFile(logFile);
  quit(program);
}

// A picture of one colour, written as PNG.
void writeSolidPNG(const std::filesystem::path& file, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  auto pixels = PixelBuffer::create(64, 48);
  ASSERT_TRUE(pixels);
  for (int y = 0; y < pixels->height(); ++y)
    for (int x = 0; x < pixels->width(); ++x) {
      std::uint8_t* p = pixels->pixel(x, y);
      p[0] = r, p[1] = g, p[2] = b, p[3] = 255;
    }
  const auto png = encodeInterlacedPNG(*pixels);
  ASSERT_TRUE(png);
  std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(png->data()),
                                              static_cast<std::streamsize>(png->size()));
}

TEST_F(EditorJourneyTest, TheDesktopPictureIsTheBackgroundBehindTheCapture) {
  // GNOME's setting names the picture, or a folder of rotating pictures whose newest is named
  // by the desktop-picture database. The settings live in a keyfile of the test's own.
  struct Case {
    const char* name;
    bool rotating;
  };
  for (const Case c : {Case{"GNOME setting", false}, Case{"rotating folder and its database", true}}) {
    SCOPED_TRACE(c.name);
    const auto folder = home.home() / "wallpapers";
    std::filesystem::create_directories(folder);
    writeSolidPNG(folder / "old.png", 200, 30, 30);
    writeSolidPNG(folder / "new.png", 31, 78, 153);
    const auto database = home.home() / ".local" / "share" / "Dock" / "desktoppicture.db";
    std::filesystem::create_directories(database.parent_path());
    std::filesystem::remove(database);
    if (c.rotating) {
      sqlite3* db = nullptr;
      ASSERT_EQ(sqlite3_open(database.c_str(), &db), SQLITE_OK);
      ASSERT_EQ(sqlite3_exec(db,
                             "CREATE TABLE data(value); INSERT INTO data(rowid, value) VALUES (4, 'old.png');"
                             "INSERT INTO data(rowid, value) VALUES (9, 'new.png');",
                             nullptr, nullptr, nullptr),
                SQLITE_OK);
      sqlite3_close(db);
    }
    const auto keyfile = home.configHome() / "glib-2.0" / "settings" / "keyfile";
    std::filesystem::create_directories(keyfile.parent_path());
    const std::string uri = "file://" + (c.rotating ? folder : folder / "new.png").string();
    std::ofstream(keyfile) << "[org/gnome/desktop/background]\npicture-uri='" << uri << "'\npicture-uri-dark='" << uri
                           << "'\n";
    {
      SettingsStore settings(home.configHome() / "pictova" / "settings.json");
      settings.set("settings.background-id", std::string("desktop"));
      settings.flush();
    }

    PatternWindow pattern(100, 100, 400, 300);
    ASSERT_TRUE(pattern.ready());
    Program program({"edit"}, {{"GSETTINGS_BACKEND", "keyfile"}});
    ASSERT_EQ(dragRegion(150, 140, 160, 100), 0);
    std::string editor;
    ASSERT_TRUE(waitForEditorOnScreen(&editor)) << readFile(logFile);
    emptyClipboard();
    keys(editor, "ctrl+c");
    const auto copied = waitForClipboardPNG();
    ASSERT_TRUE(copied) << readFile(logFile);
    for (const auto& [x, y] : {std::pair{3, 3}, std::pair{copied->width() - 4, copied->height() - 4}}) {
      const std::uint8_t* p = copied->pixel(x, y);
      EXPECT_EQ(std::vector<int>({p[0], p[1], p[2]}), std::vector<int>({31, 78, 153})) << "at " << x << "," << y;
    }
    const auto raw = onlyRawCapture();
    ASSERT_TRUE(raw);
    EXPECT_TRUE(findInside(*copied, *raw)) << "the capture is in front of the picture";
    quit(program);
    std::filesystem::remove_all(archiveFolder);
  }
}

TEST_F(EditorJourneyTest, APresetSavedInOneEditorGivesTheSameCopyAfterARestart) {
  PatternWindow pattern(100, 100, 400, 300);
  ASSERT_TRUE(pattern.ready());
  std::optional<PixelBuffer> saved;
  {
    Program program({"edit"});
    ASSERT_EQ(dragRegion(150, 140, 160, 100), 0);
    std::string editor;
    ASSERT_TRUE(waitForEditorOnScreen(&editor)) << readFile(logFile);
    // A new preset (the pop-up's last entry, so that the stored one keeps its look), no padding,
    // the square ratio; then Tab from the pop-up to its save button, a name and Enter.
    keys(editor, "alt+e End");
    keys(editor, "alt+p Home alt+1");
    keys(editor, "alt+e Tab space");
    ASSERT_EQ(std::system("sleep 0.5; xdotool type Tight; xdotool key Return"), 0);
    keys(editor, "ctrl+c");
    saved = waitForClipboardPNG();
    ASSERT_TRUE(saved) << readFile(logFile);
    EXPECT_EQ(saved->width(), saved->height());
    quit(program);
  }
  {
    SettingsStore settings(home.configHome() / "pictova" / "settings.json");
    const auto presets = EditorPresetManager(settings).load();
    ASSERT_EQ(presets.size(), 2u);
    ASSERT_TRUE(std::any_of(presets.begin(), presets.end(), [](const EditorPreset& p) { return p.name == "Tight"; }));
  }
  emptyClipboard();
  std::filesystem::remove_all(archiveFolder);
  Program program({"edit"});
  ASSERT_EQ(dragRegion(150, 140, 160, 100), 0);
  std::string editor;
  ASSERT_TRUE(waitForEditorOnScreen(&editor)) << readFile(logFile);
  // The stored presets come first in the pop-up, in the order they were saved: the first is the
  // look the program started with, the next the one saved.
  keys(editor, "alt+e Home");
  keys(editor, "ctrl+c");
  const auto other = waitForClipboardPNG();
  ASSERT_TRUE(other) << readFile(logFile);
  EXPECT_NE(other->width(), saved->width());
  emptyClipboard();
  keys(editor, "alt+e Down");
  keys(editor, "ctrl+c");
  const auto again = waitForClipboardPNG();
  ASSERT_TRUE(again) << readFile(logFile);
  EXPECT_TRUE(*again == *saved) << again->width() << "x" << again->height() << " against " << saved->width() << "x"
                                << saved->height();
  quit(program);
}

TEST_F(EditorJourneyTest, CopyPutsTheFinishedPictureOnTheClipboardWithoutShowingAnEditor) {
  PatternWindow pattern(100, 100, 400, 300);
  ASSERT_TRUE(pattern.ready());
  Program program({});
  startResident(program);
  Program copy({"copy"});
  EXPECT_EQ(copy.wait(), 0);
  ASSERT_EQ(dragRegion(160, 150, 150, 110), 0);
  // No editor may show itself at any moment while the copy runs.
  bool editorSeen = false;
  std::optional<PixelBuffer> copied;
  waitFor([&] {
    if (!editorsOnScreen().empty()) editorSeen = true;
    return (copied = clipboardPNG()).has_value();
  }, 60);
  ASSERT_TRUE(copied) << readFile(logFile);
  EXPECT_FALSE(editorSeen);
  const auto raw = onlyRawCapture();
  ASSERT_TRUE(raw);
  EXPECT_TRUE(findInside(*copied, *raw)) << "the capture is not in the copied picture";
  for (int i = 0; i < 20; ++i) {
    EXPECT_TRUE(editorsOnScreen().empty());
    usleep(50000);
  }
  quit(program);
}

// Copies a screen full of text (a mail list with its addresses among names, subjects and times)
// with `pictova copy` and the default settings, and checks that the copied picture shows none of
// the addresses. Either a warm editor takes the copy (the quick route into the page), or the copy
// comes at once after the start, before any editor is ready (the slow route).
void EditorJourneyTest::expectCopiedAddressesCovered(bool afterWarmEditor) {
  const std::vector<std::string> addresses = {
      "jane.doe@example.com",      "m.okafor@mail.example.org", "build-bot@ci.example.net",
      "anna_berg@corp.example.io", "Lee.Wong@Example.com",       "support+billing@shop.example",
      "raj.patel42@example.co.uk", "noreply@news.example.com",  "t.nguyen@lab.example.edu",
  };
  const std::vector<std::string> names = {"Jane", "Musa", "Builds", "Anna", "Lee", "Billing", "Raj", "News", "Thu"};
  const std::vector<std::string> fillers = {
      "Re: release notes for this week",  "Lunch on Friday?", "Nightly build 1432 passed",
      "Contract draft, second round",    "Slides for the review", "Your invoice for November",
      "Travel plans and the visa forms", "Weekly digest: 12 new posts", "Samples from the lab",
  };
  testing::TextPicture text;
  for (std::size_t i = 0; i < addresses.size(); ++i) {
    text.lines.push_back(names[i] + "  " + addresses[i] + "   " + fillers[i] + "   " + std::to_string(8 + i) + ":1" +
                         std::to_string(i) + " am");
  }
  text.fontPixels = 17;
  text.width = 980;
  const auto rendered = testing::renderText(text, addresses);
  ASSERT_EQ(rendered.boxes.size(), addresses.size());
  const auto shownFile = home.home() / "addresses.png";
  {
    const auto png = encodeInterlacedPNG(rendered.bitmap);
    ASSERT_TRUE(png);
    std::ofstream(shownFile, std::ios::binary).write(reinterpret_cast<const char*>(png->data()),
                                                     static_cast<std::streamsize>(png->size()));
  }

  auto shown = std::make_unique<ShownWindow>("'" + std::string(PICTOVA_IMAGE_WINDOW) + "' '" + shownFile.string() +
                                             "' 100 120");
  ASSERT_TRUE(shown->ready());
  // Cold: the copy command itself starts the program, so the capture runs while the first
  // editor is still being made.
  Program program(afterWarmEditor ? std::vector<std::string>{} : std::vector<std::string>{"copy"});
  startResident(program);
  if (afterWarmEditor) {
    ASSERT_TRUE(waitFor([&] { return logHas("editor prewarm ready"); }, 60)) << readFile(logFile);
    Program copy({"copy"});
    EXPECT_EQ(copy.wait(), 0);
  }
  // Exactly the shown picture: nothing around it that the recogniser could stumble on.
  ASSERT_EQ(dragRegion(100, 120, rendered.bitmap.width(), rendered.bitmap.height()), 0);
  const auto copied = waitForClipboardPNG();
  shown.reset();
  ASSERT_TRUE(copied) << readFile(logFile);
  // Where the shown picture sits in the copied one, found by the names before the addresses.
  double namesEnd = rendered.bitmap.width();
  for (const auto& [address, box] : rendered.boxes) namesEnd = std::min(namesEnd, box.x);
  auto before = PixelBuffer::create(static_cast<int>(namesEnd) - 4, rendered.bitmap.height());
  ASSERT_TRUE(before);
  for (int y = 0; y < before->height(); ++y)
    for (int x = 0; x < before->width(); ++x) std::copy_n(rendered.bitmap.pixel(x, y), 4, before->pixel(x, y));
  const auto at = findInside(*copied, *before);
  ASSERT_TRUE(at) << "the words before the addresses are not in the copied picture";
  // Each address is covered: hardly a pixel of its letters is left as it was shown.
  for (const auto& address : addresses) {
    const TextRect box = rendered.boxes.at(address);  // origin bottom-left
    const int boxLeft = static_cast<int>(box.x), boxRight = static_cast<int>(std::ceil(box.maxX()));
    const int boxTop = rendered.bitmap.height() - static_cast<int>(std::ceil(box.maxY()));
    const int boxBottom = rendered.bitmap.height() - static_cast<int>(box.y);
    int inked = 0, unchanged = 0;
    for (int y = boxTop; y < boxBottom; ++y)
      for (int x = boxLeft; x < boxRight; ++x) {
        const std::uint8_t* shownPixel = rendered.bitmap.pixel(x, y);
        if (shownPixel[0] > 128) continue;  // only the letters' ink
        ++inked;
        const std::uint8_t* copiedPixel = copied->pixel(at->first + x, at->second + y);
        if (std::abs(copiedPixel[0] - shownPixel[0]) < 8 && std::abs(copiedPixel[1] - shownPixel[1]) < 8) ++unchanged;
      }
    ASSERT_GT(inked, 100) << address;
    EXPECT_LT(unchanged, inked / 10) << address << ": " << unchanged << " of " << inked
                                     << " inked pixels are unchanged";
  }
  if (HasFailure()) ADD_FAILURE() << readFile(logFile);
  quit(program);
}

TEST_F(EditorJourneyTest, NoAddressOnAScreenFullOfTextIsReadableInTheCopiedPicture) {
  expectCopiedAddressesCovered(true);
}

TEST_F(EditorJourneyTest, NoAddressIsReadableEitherWhenTheCopyComesBeforeAnyEditorIsReady) {
  expectCopiedAddressesCovered(false);
}

// The web process of the editor's page: a child of the program.
std::vector<pid_t> webProcessesOf(pid_t program) {
  std::vector<pid_t> found;
  std::istringstream children(run("pgrep -P " + std::to_string(program) + " WebKitWebProces"));
  for (pid_t pid = 0; children >> pid;) found.push_back(pid);
  return found;
}

TEST_F(EditorJourneyTest, OpenShowsTheFileAndTheEditorOutlivesItsWebProcess) {
  auto pixels = PixelBuffer::create(140, 90);
  for (int y = 0; y < 90; ++y)
    for (int x = 0; x < 140; ++x) {
      std::uint8_t* p = pixels->pixel(x, y);
      p[0] = static_cast<std::uint8_t>(x * 13 + y);
      p[1] = static_cast<std::uint8_t>(y * 7);
      p[2] = static_cast<std::uint8_t>((x ^ y) * 3);
      p[3] = 255;
    }
  const auto file = home.home() / "opened.png";
  {
    const auto png = encodeInterlacedPNG(*pixels);
    ASSERT_TRUE(png);
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(png->data()),
                                                static_cast<std::streamsize>(png->size()));
  }
  Program program({});
  startResident(program);
  const pid_t programPid = program.pid();
  Program open({"open", file.string()});
  EXPECT_EQ(open.wait(60), 0);
  std::string editor;
  ASSERT_TRUE(waitForEditorOnScreen(&editor)) << readFile(logFile);

  // The page's web process dies: the editor shows its image again and still copies it. Once an
  // editor is taken the program warms the next one; killing a web process WebKit is still
  // launching aborts the whole program inside WebKit (a g_error), which no user can cause, so
  // the kill waits until the set of web processes has stayed the same for three seconds.
  std::vector<pid_t> web;
  auto stableSince = std::chrono::steady_clock::now();
  ASSERT_TRUE(waitFor([&] {
    const auto now = webProcessesOf(programPid);
    if (now != web) {
      web = now;
      stableSince = std::chrono::steady_clock::now();
    }
    return !web.empty() && std::chrono::steady_clock::now() - stableSince > std::chrono::seconds(3);
  }, 60)) << "the web processes did not settle";
  for (pid_t pid : web) ::kill(pid, SIGKILL);
  ASSERT_TRUE(waitFor([&] {
    const auto now = webProcessesOf(programPid);
    return !now.empty() && now != web;
  }, 60)) << "no new web process";
  usleep(1000000);
  EXPECT_TRUE(program.running());
  ASSERT_FALSE(editorsOnScreen().empty());
  keys(editor, "ctrl+c");
  const auto copied = waitForClipboardPNG();
  ASSERT_TRUE(copied) << readFile(logFile);
  EXPECT_TRUE(findInside(*copied, *pixels)) << "the opened image is not in the copied picture";
  EXPECT_TRUE(program.running());
  quit(program);
}

}  // namespace
}  // namespace pictova
