// "pictova beautify" run as a program: sizes and pixels of the finished picture, with and without
// a display, refusals of bad input and options, standard output, and automatic redaction.

#include <gio/gio.h>
#include <sys/wait.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "RenderedText.h"
#include "foundation/SettingsStore.h"
#include "image/ImageDecoder.h"
#include "image/ImageEncoders.h"
#include "support/TestEnvironment.h"

namespace pictova::testing {
namespace {

// Runs the beautify command as a child process and judges it by its exit status, its two output
// streams and the pixels it leaves on disk. runProgram gathers status and streams into a
// ProgramRun, starting the child with a copy of the test process's environment. The fixture
// prepares saved settings and a patterned input picture before each test. decodeFile and
// mismatched then compare a finished picture with its source, and strayFiles shows whether a
// refused run left anything behind.
struct ProgramRun {
  // Stays -1 when the program could not be started. Neither an exit code nor 128 plus a signal
  // number can equal it, so a test that compares the status fails.
  int status = -1;
  std::string out;
  std::string err;
};

// Runs the program with the arguments in the current environment, less the variables named.
ProgramRun runProgram(const std::vector<std::string>& arguments, const std::vector<std::string>& unset = {}) {
  std::vector<std::string> argv{PICTOVA_BINARY, "beautify"};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  // These pointers lead into the strings of argv, which must stay unchanged until the spawn. The
  // null added after the loop ends the list.
  std::vector<char*> args;
  for (auto& argument : argv) args.push_back(argument.data());
  args.push_back(nullptr);
  // A copy of the environment: unsetting a name changes what the child sees and leaves the test
  // process as it was. Each unset call takes the old list and hands back the one to use, so the
  // result must be assigned.
  gchar** env = g_get_environ();
  for (const auto& name : unset) env = g_environ_unsetenv(env, name.c_str());
  gsize outLength = 0;
  GError* error = nullptr;
  ProgramRun run;
  // Standard output may hold a picture: read it as bytes, not as text.
  GSubprocess* process = nullptr;
  {
    GSubprocessLauncher* launcher =
        g_subprocess_launcher_new(GSubprocessFlags(G_SUBPROCESS_FLAGS_STDOUT_PIPE | G_SUBPROCESS_FLAGS_STDERR_PIPE));
    // Replaces the child's whole environment, which is why env starts from the full one rather
    // than from a few variables.
    g_subprocess_launcher_set_environ(launcher, env);
    process = g_subprocess_launcher_spawnv(launcher, args.data(), &error);
    g_object_unref(launcher);
  }
  g_strfreev(env);
  if (!process) {
    ADD_FAILURE() << "cannot start the program: " << error->message;
    g_error_free(error);
    return run;
  }
  GBytes* outBytes = nullptr;
  GBytes* errBytes = nullptr;
  // Drains both pipes together and waits for the child to end. Reading one to its end first could
  // hang as soon as the child filled the other.
  if (!g_subprocess_communicate(process, nullptr, nullptr, &outBytes, &errBytes, &error)) {
    ADD_FAILURE() << "cannot read the program's output: " << error->message;
    g_error_free(error);
  }
  if (outBytes) {
    const auto* data = static_cast<const char*>(g_bytes_get_data(outBytes, &outLength));
    // An empty stream may come back as a null pointer, which assign() must not get even with a
    // length of 0.
    run.out.assign(data ? data : "", outLength);
    g_bytes_unref(outBytes);
  }
  if (errBytes) {
    gsize length = 0;
    const auto* data = static_cast<const char*>(g_bytes_get_data(errBytes, &length));
    run.err.assign(data ? data : "", length);
    g_bytes_unref(errBytes);
  }
  const int wait = g_subprocess_get_status(process);
  // A child ended by a signal is reported the way a shell does it: signal 11 gives 139, which
  // cannot be mistaken for the codes 1 and 2 that the tests expect of refusals.
  run.status = WIFEXITED(wait) ? WEXITSTATUS(wait) : 128 + WTERMSIG(wait);
  g_object_unref(process);
  return run;
}

// Every pixel differs from its neighbours, and nothing about the edges looks like a frame.
std::uint32_t patternPixel(int x, int y) {
  // A step to the right moves red by 37 and a step down moves green by 53, both modulo 256, so
  // neighbours cannot match. Pixel (2, 3) has red 74 + 33 = 107, green 10 + 159 = 169 and blue (2
  // ^ 3) * 29 = 29, packed as 0x6BA91D.
  const std::uint32_t r = (x * 37 + y * 11) & 0xff;
  const std::uint32_t g = (x * 5 + y * 53) & 0xff;
  const std::uint32_t b = ((x ^ y) * 29) & 0xff;
  return (r << 16) | (g << 8) | b;
}

void writePng(const std::filesystem::path& file, const PixelBuffer& pixels) {
  auto bytes = encodeInterlacedPNG(pixels);
  ASSERT_TRUE(bytes);
  // The stream is a temporary that closes at the end of this statement, so the file is complete
  // before the program reads it.
  std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes->data()), bytes->size());
}

PixelBuffer pattern(int width, int height) {
  auto pixels = PixelBuffer::create(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const std::uint32_t value = patternPixel(x, y);
      std::uint8_t* p = pixels->pixel(x, y);
      // Bytes lie in the order red, green, blue, alpha, which mismatched relies on as well. Alpha
      // is full everywhere.
      p[0] = value >> 16;
      p[1] = (value >> 8) & 0xff;
      p[2] = value & 0xff;
      p[3] = 255;
    }
  }
  return std::move(*pixels);
}

// Pixels of the region of `source` that differ in `picture` placed at (left, top).
int mismatched(const PixelBuffer& picture, const PixelBuffer& source, int left, int top, int x0, int y0, int width,
               int height) {
  int count = 0;
  for (int y = y0; y < y0 + height; ++y) {
    for (int x = x0; x < x0 + width; ++x) {
      // A place beyond the right or bottom edge counts as a difference, so a picture that came out
      // too small fails instead of being read out of bounds.
      if (left + x >= picture.width() || top + y >= picture.height()) {
        ++count;
        continue;
      }
      const std::uint8_t* p = picture.pixel(left + x, top + y);
      const std::uint8_t* s = source.pixel(x, y);
      // A pixel counts once however many channels differ. The result must be opaque, whatever the
      // alpha of the source.
      if (p[0] != s[0] || p[1] != s[1] || p[2] != s[2] || p[3] != 255) ++count;
    }
  }
  return count;
}

// Counts newline characters, so a last line without one is not counted: "a\nb" gives 1.
std::size_t lineCount(const std::string& text) {
  std::size_t lines = 0;
  for (char c : text) lines += c == '\n';
  return lines;
}

class BeautifyCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The user's look: no watermark line, so the canvas is the image with padding and inset.
    SettingsStore(settingsFile()).set("settings.show-watermark", false);
    // Kept as raw bytes, so that a rewrite with the same values in another layout would be noticed
    // too.
    userSettings_ = readBytes(settingsFile());
    input_ = home_.home() / "input.png";
    source_ = pattern(1000, 500);
    writePng(input_, source_);
  }

  std::filesystem::path settingsFile() const { return home_.configHome() / "pictova" / "settings.json"; }
  static std::string readBytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  // Gives nothing when decoding fails, so callers assert on the result before they touch its
  // pixels.
  static std::optional<DecodedImage> decodeFile(const std::filesystem::path& file) {
    auto result = decodeImageFile(file);
    if (!result) return std::nullopt;
    return std::move(result.image);
  }
  // Nothing but the input (and the settings) in the folder: no output, no half-written file.
  std::vector<std::string> strayFiles() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(home_.home())) {
      const std::string name = entry.path().filename().string();
      // words.png is the input of the redaction test. Folders are passed over, so the taken.png
      // folder of the unwritable-output test is not listed.
      if (name != "input.png" && name != "words.png" && entry.is_regular_file()) names.push_back(name);
    }
    return names;
  }

  ScopedHome home_;
  std::string userSettings_;
  std::filesystem::path input_;
  PixelBuffer source_;
};

TEST_F(BeautifyCommandTest, PaddingAndInsetSetTheImageInTheMiddleOfItsCanvasWithAndWithoutADisplay) {
  struct Case {
    const char* name;
    std::vector<std::string> unset;
  };
  for (const Case& c : {Case{"on the test display", {}}, Case{"without a display", {"DISPLAY"}}}) {
    SCOPED_TRACE(c.name);
    const auto output = home_.home() / "out.png";
    // A picture left by the first case would let the second pass without having written one.
    std::filesystem::remove(output);
    const ProgramRun run = runProgram({input_.string(), "-o", output.string(), "--padding", "40", "--inset", "20"}, c.unset);
    ASSERT_EQ(run.status, 0) << run.err;
    const auto picture = decodeFile(output);
    ASSERT_TRUE(picture);
    // Padding and inset count on both sides: 1000 + 2 * (40 + 20) = 1120 wide and 500 + 120 = 620
    // high, which puts the image at (60, 60).
    EXPECT_EQ(picture->pixels.width(), 1120);
    EXPECT_EQ(picture->pixels.height(), 620);
    // The image sits inside padding and inset, square at its corners under an inset frame.
    EXPECT_EQ(mismatched(picture->pixels, source_, 60, 60, 0, 0, 1000, 500), 0);
    // The user's settings were read, never written.
    EXPECT_EQ(readBytes(settingsFile()), userSettings_);
  }
}

TEST_F(BeautifyCommandTest, UnreadableInputAndUnwritableOutputEndWithOneLineAndWriteNothing) {
  const auto text = home_.home() / "notes.txt";
  std::ofstream(text) << "just some words, no picture\n";
  // A folder where the picture should go: the finished picture cannot replace it.
  const auto folderInTheWay = home_.home() / "taken.png";
  std::filesystem::create_directory(folderInTheWay);
  const auto output = home_.home() / "out.png";
  struct Case {
    std::filesystem::path input;
    std::filesystem::path output;
    std::string named;  // what the message names
  };
  // The first two cases fail on the input, the other three on the output. In the third a plain
  // file stands where a folder is needed, and the message must name that file, not the path below
  // it.
  const std::vector<Case> cases = {
      {text, output, text.string()},
      {home_.home() / "missing.png", output, (home_.home() / "missing.png").string()},
      {input_, text / "out.png", text.string()},
      {input_, home_.home() / "no-such-folder" / "out.png", (home_.home() / "no-such-folder").string()},
      {input_, folderInTheWay, folderInTheWay.string()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input.string() + " -> " + c.output.string());
    const ProgramRun run = runProgram({c.input.string(), "-o", c.output.string(), "--redact", "none"});
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_EQ(lineCount(run.err), 1u) << run.err;
    EXPECT_NE(run.err.find(c.named), std::string::npos) << run.err;
    EXPECT_FALSE(std::filesystem::exists(output));
    // The folder in the way must survive each run as it was, neither replaced by the picture nor
    // filled with a temporary file.
    EXPECT_TRUE(std::filesystem::is_directory(folderInTheWay));
    EXPECT_TRUE(std::filesystem::is_empty(folderInTheWay));
  }
  // The test made notes.txt itself, and strayFiles would list it.
  std::filesystem::remove(text);
  // No half-written picture beside the targets either.
  EXPECT_EQ(strayFiles(), std::vector<std::string>{});
}

TEST_F(BeautifyCommandTest, BadOptionValuesAreRefusedWithOneLineAndExitTwo) {
  const std::string out = (home_.home() / "out.png").string();
  const std::string in = input_.string();
  // Covers values out of range, trailing letters after a number, an empty value, colours with five
  // digits or a letter beyond F, unknown names, and "none" mixed with a rule. Later rows leave out
  // the value of --padding, give the output a wrong extension or none, or lack the output or the
  // input altogether.
  const std::vector<std::vector<std::string>> cases = {
      {in, "-o", out, "--padding", "-1"},
      {in, "-o", out, "--padding", "401"},
      {in, "-o", out, "--padding", "12abc"},
      {in, "-o", out, "--inset", "101"},
      {in, "-o", out, "--radius", "99999999999"},
      {in, "-o", out, "--shadow", ""},
      {in, "-o", out, "--background", "no-such-background"},
      {in, "-o", out, "--background", "#12345"},
      {in, "-o", out, "--background", "#12345G"},
      {in, "-o", out, "--ratio", "16:0"},
      {in, "-o", out, "--ratio", "wide"},
      {in, "-o", out, "--ratio", "100000x10"},
      {in, "-o", out, "--preset", "Nobody's Preset"},
      {in, "-o", out, "--redact", "passwords"},
      {in, "-o", out, "--redact", "emails,none"},
      {in, "-o", out, "--padding"},
      {in, "-o", (home_.home() / "out.gif").string()},
      {in, "-o", (home_.home() / "out").string()},
      {in, "-o", out, "--unknown"},
      {in},
      {"-o", out},
  };
  for (const auto& arguments : cases) {
    std::string shown;
    for (const auto& a : arguments) shown += " " + a;
    SCOPED_TRACE(shown);
    const ProgramRun run = runProgram(arguments);
    // Status 2 marks a command line that was refused; a file that cannot be read or written ends
    // with 1.
    EXPECT_EQ(run.status, 2) << run.err;
    EXPECT_EQ(lineCount(run.err), 1u) << run.err;
    EXPECT_TRUE(strayFiles().empty());
  }
}

TEST_F(BeautifyCommandTest, StandardOutputGetsThePng) {
  const ProgramRun run = runProgram({input_.string(), "-o", "-", "--padding", "10", "--inset", "0"});
  ASSERT_EQ(run.status, 0) << run.err;
  // Checked before the signature is cut out, so an empty output fails here with a clear message.
  ASSERT_GT(run.out.size(), 8u);
  // The signature holds a carriage return and a control byte, so output treated as text would not
  // match it.
  EXPECT_EQ(run.out.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
  const auto decoded =
      decodeImage(std::span(reinterpret_cast<const std::uint8_t*>(run.out.data()), run.out.size()));
  ASSERT_TRUE(decoded);
  // 1000 + 2 * 10 = 1020 and 500 + 2 * 10 = 520.
  EXPECT_EQ(decoded.image->pixels.width(), 1020);
  EXPECT_EQ(decoded.image->pixels.height(), 520);
  EXPECT_TRUE(strayFiles().empty());
}

TEST_F(BeautifyCommandTest, RedactingEmailsCoversTheAddressAndNoneLeavesIt) {
  const std::string address = "robin.hale@example.org";
  TextPicture words;
  words.lines = {"Write to " + address + " about the invoice"};
  words.fontPixels = 22;
  RenderedText rendered = renderText(words, {address});
  ASSERT_TRUE(rendered.boxes.count(address));
  // The text inside a patterned border, so that the editor finds no plain frame to trim.
  constexpr int kBorder = 16;
  PixelBuffer framed = pattern(rendered.bitmap.width() + 2 * kBorder, rendered.bitmap.height() + 2 * kBorder);
  for (int y = 0; y < rendered.bitmap.height(); ++y) {
    // Copies a whole stride per row, starting 16 pixels in. The right border survives only while a
    // stride holds the row's pixels and nothing more.
    std::memcpy(framed.pixel(kBorder, y + kBorder), rendered.bitmap.pixel(0, y), rendered.bitmap.stride());
  }
  const auto input = home_.home() / "words.png";
  writePng(input, framed);
  // The box, top-left origin, in the canvas without padding or inset.
  const TextRect box = rendered.boxes.at(address);
  const int x0 = kBorder + static_cast<int>(box.x);
  // The text box is measured from the bottom, pixel rows from the top. In a bitmap 100 high, a box
  // at y 30 with height 20 begins at row 100 - 50 = 50, or 66 with the border.
  const int y0 = kBorder + rendered.bitmap.height() - static_cast<int>(box.y + box.height);
  const int width = static_cast<int>(box.width);
  const int height = static_cast<int>(box.height);
  const int area = width * height;
  // An empty box would let the "none" case pass without comparing a single pixel.
  ASSERT_GT(area, 0);

  struct Case {
    const char* rules;
    bool covered;
  };
  for (const Case& c : {Case{"emails", true}, Case{"none", false}}) {
    SCOPED_TRACE(c.rules);
    const auto output = home_.home() / "redacted.png";
    // With padding, inset, radius and shadow at 0 the canvas is exactly the input, so both can be
    // compared at offset (0, 0).
    const ProgramRun run = runProgram({input.string(), "-o", output.string(), "--padding", "0", "--inset", "0", "--radius",
                                "0", "--shadow", "0", "--redact", c.rules});
    ASSERT_EQ(run.status, 0) << run.err;
    const auto picture = decodeFile(output);
    ASSERT_TRUE(picture);
    ASSERT_EQ(picture->pixels.width(), framed.width());
    ASSERT_EQ(picture->pixels.height(), framed.height());
    const int changed = mismatched(picture->pixels, framed, 0, 0, x0, y0, width, height);
    // Some pixels may keep their colour under the cover, so a third is enough: a box of 240 x 25
    // has 6000 pixels and needs more than 2000 changed.
    if (c.covered) EXPECT_GT(changed, area / 3) << "the address shows through";
    else EXPECT_EQ(changed, 0);
    // Keeps the second case from being judged by the picture of the first.
    std::filesystem::remove(output);
  }
}

}  // namespace
}  // namespace pictova::testing
