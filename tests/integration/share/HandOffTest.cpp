// What the desktop hands to the running program, end to end: the real program under the test
// display and session bus; pictova-share as a file manager's "Open With" starts it; files and
// addresses on the command line; the clipboard filled with xclip as a file manager or an image
// viewer fills it. The program's windows are looked at with xdotool.
#include <gtest/gtest.h>

#include <gio/gio.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "ProgramProcess.h"
#include "image/ImageDecoder.h"
#include "image/ImageEncoders.h"
#include "image/PixelBuffer.h"
#include "support/TestEnvironment.h"

namespace pictova {
namespace {

using testing::emptyClipboard;
using testing::Program;
using testing::readFile;
using testing::waitFor;

// Runs the real program with a home of its own and watches it from outside: through its log, the
// raw copies it leaves on disk and its windows on the display. SetUp empties the clipboard, starts
// the program and waits until its log says it runs. Each test then starts short-lived processes
// that hand over a file, an address or the clipboard, and waits for an outcome with expectEditor,
// expectAlert or waitForLog. TearDown sends "quit" the same way and requires both processes to
// exit with 0.
constexpr const char* kNotAnImage = "The file you selected is not an image or have unsupported format.";

// Reads to the end of the output before pclose, because a command that fills the pipe would
// otherwise block. A command that ends by a signal gives -1. When popen fails, status keeps the
// caller's value, which is why callers start it at -1.
std::string run(const std::string& command, int* status = nullptr) {
  std::string output;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return output;
  char buffer[4096];
  for (std::size_t read; (read = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, read);
  const int result = ::pclose(pipe);
  if (status) *status = WIFEXITED(result) ? WEXITSTATUS(result) : -1;
  return output;
}

std::string shellQuoted(const std::string& text) {
  std::string quoted = "'";
  // Nothing is special to the shell inside single quotes except the quote itself, so each one
  // closes the string, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

std::vector<std::filesystem::path> filesUnder(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> found;
  std::error_code ec;
  // A folder that does not exist yet counts as empty, so a waiting test can poll before the
  // program has created it. Names that start with a dot are left out of the count.
  if (!std::filesystem::is_directory(folder, ec)) return found;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder, ec))
    if (entry.is_regular_file(ec) && entry.path().filename().string()[0] != '.') found.push_back(entry.path());
  return found;
}

class HandOffTest : public ::testing::Test {
 protected:
  void SetUp() override {
    emptyClipboard();
    program = std::make_unique<Program>(std::vector<std::string>{});
    ASSERT_TRUE(waitFor([&] { return logHas("Pictova is running"); })) << readFile(logFile);
  }
  void TearDown() override {
    // GoogleTest runs TearDown even after a fatal failure in SetUp, so program may still be null
    // here.
    if (!program) return;
    // The second process only carries the request. Waiting for the first one as well proves that
    // the running program obeyed it.
    Program quit({"quit"});
    EXPECT_EQ(quit.wait(60), 0);
    EXPECT_EQ(program->wait(60), 0);
  }

  // Searches the whole log from its start, so a text logged earlier in the same test matches at
  // once. Wait for texts that differ from step to step.
  bool logHas(const std::string& text) const { return readFile(logFile).find(text) != std::string::npos; }
  bool waitForLog(const std::string& text) {
    const bool seen = waitFor([&] { return logHas(text); });
    EXPECT_TRUE(seen) << "no \"" << text << "\" in the log:\n" << readFile(logFile);
    return seen;
  }

  // Paints a gradient in which neighbouring pixels differ, so shifted or swapped pixels show up in
  // a comparison. The cast wraps large values: at width 52 the last column has 51 * 6 = 306,
  // stored as 50.
  std::filesystem::path writePicture(const std::filesystem::path& file, int width = 40, int height = 30) {
    auto pixels = PixelBuffer::create(width, height);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        std::uint8_t* p = pixels->pixel(x, y);
        p[0] = static_cast<std::uint8_t>(x * 6);
        p[1] = static_cast<std::uint8_t>(y * 8);
        p[2] = 77;
        p[3] = 255;
      }
    const auto bytes = encodeInterlacedPNG(*pixels);
    std::filesystem::create_directories(file.parent_path());
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before another process is told to read it.
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes->data()),
                                                static_cast<std::streamsize>(bytes->size()));
    return file;
  }
  std::filesystem::path writeText(const std::string& name) {
    const auto file = home.home() / name;
    std::ofstream(file) << "just some words\n";
    return file;
  }

  // The program's windows that are shown (a prewarmed editor stays hidden until used).
  std::vector<std::string> shownWindows() {
    // xdotool prints one window id per line, and reading with >> splits them. No match prints
    // nothing and gives an empty list.
    std::istringstream ids(run("xdotool search --onlyvisible --pid " + std::to_string(program->pid()) + " 2>/dev/null"));
    std::vector<std::string> shown;
    for (std::string id; ids >> id;) shown.push_back(id);
    return shown;
  }
  std::vector<std::string> editorsShown() {
    // Editors are found by their title, not by process, which tells them apart from an alert of
    // the same program.
    std::istringstream ids(run("xdotool search --onlyvisible --name ' - Pictova ' 2>/dev/null"));
    std::vector<std::string> shown;
    for (std::string id; ids >> id;) shown.push_back(id);
    return shown;
  }
  // Waits for the alert with this text, checks that it is on screen and closes it with its button.
  void expectAlert(const std::string& message, const std::string& text) {
    // The log line comes first. Without it waitForLog has already recorded the failure, and
    // waiting for a window would only add time.
    if (!waitForLog("Alert \"" + message + "\": " + text)) return;
    std::vector<std::string> shown;
    // Exactly one window must be up, since its id is the one activated below. The assertion leaves
    // only this helper, so the calling test goes on after a failure.
    ASSERT_TRUE(waitFor([&] { return (shown = shownWindows()).size() == 1; })) << shown.size() << " windows shown";
    EXPECT_TRUE(editorsShown().empty());
    // The key goes to whichever window is active, so the alert is activated first and given a
    // moment to take the focus.
    std::system(("xdotool windowactivate --sync " + shown[0] + " >/dev/null 2>&1; sleep 0.3; xdotool key Return").c_str());
    EXPECT_TRUE(waitFor([&] { return shownWindows().empty(); })) << "the alert did not close";
  }
  // Waits for one raw copy (made when the image goes to an editor) and for the editor on screen.
  std::optional<std::filesystem::path> expectEditor() {
    std::vector<std::filesystem::path> copies;
    // Wants exactly one copy, so a test that calls this twice has to clear the raw folder in
    // between. The lambda leaves the last listing in copies for use after the wait.
    if (!waitFor([&] { return (copies = filesUnder(rawFolder)).size() == 1; }, 60)) {
      // The ASSERT macros need a function that returns void, so the failure is added by hand and
      // nullopt tells the caller to stop.
      ADD_FAILURE() << "no raw copy\n" << readFile(logFile);
      return std::nullopt;
    }
    EXPECT_TRUE(waitFor([&] { return !editorsShown().empty(); }, 60)) << "no editor shown\n" << readFile(logFile);
    return copies[0];
  }
  void putOnClipboard(const std::string& type, const std::filesystem::path& content) {
    // xclip stays in the background to serve the selection after this command returns. The content
    // file holds the exact bytes offered under the given type.
    ASSERT_EQ(std::system(("xclip -selection clipboard -t " + type + " -i " + shellQuoted(content.string()) +
                           " >/dev/null 2>&1")
                              .c_str()),
              0);
    // The new owner may take a moment to answer, so the type must show up among the offered
    // targets before the program is asked to look.
    ASSERT_TRUE(waitFor([&] {
      return run("xclip -selection clipboard -o -t TARGETS 2>/dev/null").find(type) != std::string::npos;
    }));
  }
  void openClipboard() {
    Program open({"open", "--clipboard"});
    // This waits only for the process that carries the request. The editor or alert appears later
    // in the running program, so callers wait for that separately.
    EXPECT_EQ(open.wait(60), 0);
  }

  // Members are built in this order: the two paths below are derived from home, so it has to stay
  // above them.
  testing::ScopedHome home;
  std::filesystem::path logFile = home.cacheHome() / "pictova" / "pictova.log";
  std::filesystem::path rawFolder = home.home() / ".local" / "share" / "pictova" / "Archives" / "raw";
  std::unique_ptr<Program> program;
};

TEST_F(HandOffTest, ShareOpensTheFileInAnEditorOfTheRunningProgram) {
  // The space and the non-ASCII letter have to survive both the shell and the escaping in the
  // address.
  const auto picture = writePicture(home.home() / "dir with space" / "bild ä.png");
  int status = -1;
  const std::string output =
      run(shellQuoted(PICTOVA_SHARE_BINARY) + " " + shellQuoted(picture.string()) + " 2>&1", &status);
  EXPECT_EQ(status, 0) << output;
  const auto copy = expectEditor();
  ASSERT_TRUE(copy);
  // The raw copy must hold the same bytes as the file, not a newly encoded picture.
  EXPECT_EQ(readFile(*copy), readFile(picture));
  EXPECT_TRUE(logHas("Opening \"" + picture.string() + "\" from an address")) << readFile(logFile);
  EXPECT_TRUE(program->running());
}

TEST_F(HandOffTest, AnAddressThatNamesNoReadableLocalFileOpensNothing) {
  const auto text = writeText("notes.txt");
  const auto picture = writePicture(home.home() / "shot.png");
  struct Case {
    std::string address;
    std::string logged;
  };
  const Case cases[] = {
      {"pictova://openEditor?path=file%3A%2F%2F" + home.home().string() + "%2Fmissing.png", "no such file"},
      {"pictova://openEditor?path=https%3A%2F%2Fexample.org%2Fshot.png", "the path item is not a file URL"},
      {"pictova://openEditor?path=file%3A%2F%2Fother.host" + picture.string(), "the file is on another machine"},
      {"pictova://openEditor", "no path item"},
      {"pictova://reopen?path=file%3A%2F%2F" + picture.string(), "not an openEditor address"},
  };
  for (const auto& c : cases) {
    // As the desktop hands an address to the program's entry, and as the share helper sends it.
    Program start({c.address});
    // Handing over succeeds even for an address that is then ignored; the refusal is seen only in
    // the running program's log.
    EXPECT_EQ(start.wait(60), 0);
    waitForLog("Ignoring the address \"" + c.address + "\": " + c.logged);
  }
  // A text file shared: the program refuses it and says so only in its log.
  int status = -1;
  run(shellQuoted(PICTOVA_SHARE_BINARY) + " " + shellQuoted(text.string()), &status);
  EXPECT_EQ(status, 0);
  waitForLog("cannot open \"" + text.string() + "\" from an address: " + kNotAnImage);
  // Nothing can be waited for when nothing should happen, so these checks come after the last
  // refusal has reached the log.
  EXPECT_TRUE(shownWindows().empty());
  EXPECT_FALSE(std::filesystem::exists(rawFolder));
}

TEST_F(HandOffTest, AFileThatIsNotAnImageHandedToTheProgramShowsTheErrorAlert) {
  const auto text = writeText("notes.txt");
  // Given as a plain argument, the file is refused with an alert on screen, unlike the same kind
  // of file sent through an address.
  Program start({text.string()});
  EXPECT_EQ(start.wait(60), 0);
  expectAlert("Error", kNotAnImage);
  EXPECT_FALSE(std::filesystem::exists(rawFolder));
}

TEST_F(HandOffTest, FilesAndFileURLsHandedToTheProgramOpenInEditors) {
  // The "#" would start a fragment in a URL if left as it is; g_filename_to_uri writes the name as
  // shot%20%231.png.
  const auto picture = writePicture(home.home() / "a b" / "shot #1.png");
  g_autofree gchar* url = g_filename_to_uri(picture.c_str(), nullptr, nullptr);
  Program start({url});
  EXPECT_EQ(start.wait(60), 0);
  const auto copy = expectEditor();
  ASSERT_TRUE(copy);
  EXPECT_EQ(readFile(*copy), readFile(picture));
}

TEST_F(HandOffTest, AnEmptyClipboardShowsNoImage) {
  openClipboard();
  expectAlert("No Image", "No image found in your clipboard.");
}

TEST_F(HandOffTest, ACopiedImageFileOpensAsThatFile) {
  const auto picture = writePicture(home.home() / "copied dir" / "bild ä.png", 36, 24);
  g_autofree gchar* url = g_filename_to_uri(picture.c_str(), nullptr, nullptr);
  struct Case {
    std::string type;
    std::string content;
  };
  // A file manager that offers a URI list, and one that offers only its copied-files list.
  const Case cases[] = {
      {"text/uri-list", std::string(url) + "\r\n"},
      {"x-special/gnome-copied-files", "copy\n" + std::string(url)},
  };
  for (const auto& c : cases) {
    const auto list = home.home() / "clipboard";
    std::ofstream(list, std::ios::trunc) << c.content;
    putOnClipboard(c.type, list);
    openClipboard();
    const auto copy = expectEditor();
    ASSERT_TRUE(copy) << c.type;
    EXPECT_EQ(readFile(*copy), readFile(picture)) << c.type;
    // expectEditor accepts exactly one copy, so the one from this round must go before the next
    // round starts.
    std::filesystem::remove_all(rawFolder);
  }
}

TEST_F(HandOffTest, AnImageOnTheClipboardOpensAsAnImage) {
  const auto picture = writePicture(home.home() / "source.png", 52, 18);
  putOnClipboard("image/png", picture);
  openClipboard();
  const auto copy = expectEditor();
  ASSERT_TRUE(copy);
  const auto decoded = decodeImageFile(*copy);
  ASSERT_TRUE(decoded) << decoded.message;
  const auto original = decodeImageFile(picture);
  ASSERT_TRUE(original);
  EXPECT_EQ(decoded.image->pixels.width(), 52);
  EXPECT_EQ(decoded.image->pixels.height(), 18);
  // Compares decoded pixels rather than file bytes, so the copy may be encoded differently from
  // the source as long as the picture is the same.
  EXPECT_TRUE(decoded.image->pixels == original.image->pixels);
}

TEST_F(HandOffTest, ACopiedFileThatIsNotAnImageShowsTheErrorAlert) {
  const auto text = writeText("notes.txt");
  g_autofree gchar* url = g_filename_to_uri(text.c_str(), nullptr, nullptr);
  const auto list = home.home() / "clipboard";
  std::ofstream(list) << url << "\r\n";
  putOnClipboard("text/uri-list", list);
  openClipboard();
  expectAlert("Error", kNotAnImage);
  EXPECT_FALSE(std::filesystem::exists(rawFolder));
}

}  // namespace
}  // namespace pictova
