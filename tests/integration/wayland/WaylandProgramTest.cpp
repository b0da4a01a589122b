// The real program on a wlroots compositor, as a user meets it: a drag made with xdotool on the
// nested compositor's seat, the picture written or put on the Wayland clipboard, compared with
// what grim sees of the same screen.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <functional>

#include <nlohmann/json.hpp>
#include <sstream>

#include "NestedSway.h"
#include "PortalStack.h"
#include "PrivateSessionBus.h"
#include "ProgramProcess.h"
#include "TestPattern.h"
#include "capture/CaptureGeometry.h"
#include "capture/wayland/WaylandScreenGrabber.h"
#include "image/ImageDecoder.h"
#include "support/PixelSearch.h"
#include "support/TestEnvironment.h"
#include "support/TestProcesses.h"

namespace pictova::testing {
namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 800;

// A Wayland session for the program: the compositor, a runtime folder and a session bus of its
// own, on which nothing is started behind the test's back (the portal GTK asks for on Wayland,
// say) and the program's one instance meets nobody else's.
class WaylandProgram {
 public:
  WaylandProgram(const NestedSway& sway, const std::filesystem::path& home)
      : sway_(sway), runtime_(makeRuntime(home)), bus_(home / "bus") {}

  bool ready() const { return bus_.ready(); }
  const std::string& error() const { return bus_.error(); }

  // The environment of a program started in this Wayland session.
  std::vector<std::pair<std::string, std::string>> environment() const {
    return {{"WAYLAND_DISPLAY", sway_.socket()}, {"XDG_RUNTIME_DIR", runtime_.string()}, {"GDK_BACKEND", ""},
            {"PICTOVA_BACKEND", ""}, {"DBUS_SESSION_BUS_ADDRESS", bus_.address()}};
  }

  // One pixel of the screen as grim sees it ("R G B").
  std::string screenPixel(int x, int y) const {
    return run("WAYLAND_DISPLAY='" + sway_.socket() + "' grim -g '" + std::to_string(x) + "," + std::to_string(y) +
               " 1x1' -t ppm - | tail -c 3 | od -An -tu1");
  }

  // Drags on the compositor's seat, in its X display's pixels.
  void drag(int fromX, int fromY, int toX, int toY) const {
    const std::string xdotool = "DISPLAY=" + sway_.xDisplay() + " xdotool ";
    run(xdotool + "mousemove " + std::to_string(fromX) + " " + std::to_string(fromY) + " mousedown 1");
    run(xdotool + "mousemove " + std::to_string((fromX + toX) / 2) + " " + std::to_string((fromY + toY) / 2));
    run(xdotool + "mousemove " + std::to_string(toX) + " " + std::to_string(toY) + " mouseup 1");
  }

 private:
  static std::filesystem::path makeRuntime(const std::filesystem::path& home) {
    const auto folder = home / "runtime";
    std::filesystem::create_directories(folder);
    chmod(folder.c_str(), 0700);
    std::filesystem::create_directories(home / "bus");
    return folder;
  }

  const NestedSway& sway_;
  std::filesystem::path runtime_;
  PrivateSessionBus bus_;
};

// The part of grim's full picture of the screen (in output pixels).
std::optional<PixelBuffer> cutOut(const PixelBuffer& all, PixelRect part) {
  if (part.x < 0 || part.y < 0 || part.x + part.width > all.width() || part.y + part.height > all.height())
    return std::nullopt;
  auto cut = PixelBuffer::create(part.width, part.height);
  for (int y = 0; y < part.height; ++y)
    std::copy_n(all.pixel(part.x, part.y + y), std::size_t(part.width) * 4, cut->row(y));
  return cut;
}

std::optional<PixelBuffer> grimPart(const NestedSway& sway, const std::filesystem::path& folder, PixelRect part) {
  const auto file = folder / "grim.png";
  if (sway.run("grim '" + file.string() + "'") != 0) return std::nullopt;
  auto decoded = decodeImageFile(file);
  if (!decoded) return std::nullopt;
  return cutOut(decoded.image->pixels, part);
}

// The same part of the output's own pixels, through a screen copy made here. At a fractional scale
// grim is no reference: it resamples the output to its logical size times the scale (1280x799
// for 1280x800 at 150%).
std::optional<PixelBuffer> nativePart(const NestedSway& sway, PixelRect part) {
  std::string error;
  auto grabber = WaylandScreenGrabber::connect(sway.socket(), &error);
  if (!grabber) return std::nullopt;
  auto all = grabber->grab(0, &error);
  if (!all) return std::nullopt;
  return cutOut(*all, part);
}

// The picture on the compositor's clipboard, read with wl-paste; none while it holds no PNG.
std::optional<PixelBuffer> clipboardPNG(const NestedSway& sway) {
  const std::string paste = "WAYLAND_DISPLAY='" + sway.socket() + "' timeout 10 wl-paste ";
  if (run(paste + "--list-types 2>/dev/null").find("image/png") == std::string::npos) return std::nullopt;
  const std::string bytes = run(paste + "--type image/png 2>/dev/null");
  auto decoded = decodeImage({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
  if (!decoded) return std::nullopt;
  return std::move(decoded.image->pixels);
}

// The windows sway shows (their titles), from its tree.
std::vector<std::string> windowTitles(const NestedSway& sway) {
  const auto tree = nlohmann::json::parse(run("swaymsg -s '" + sway.ipcSocket() + "' -t get_tree -r"), nullptr, false);
  std::vector<std::string> titles;
  std::function<void(const nlohmann::json&)> walk = [&](const nlohmann::json& node) {
    if (!node.is_object()) return;
    if (node.contains("pid")) titles.push_back(node.value("name", ""));
    for (const char* children : {"nodes", "floating_nodes"})
      if (node.contains(children))
        for (const auto& child : node.at(children)) walk(child);
  };
  walk(tree);
  return titles;
}

int differingPixels(const PixelBuffer& a, const PixelBuffer& b) {
  int different = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x)
      different += !std::equal(a.pixel(x, y), a.pixel(x, y) + 3, b.pixel(x, y));
  return different;
}

// What one `pictova capture` left behind: whether its overlay came up, its exit status, its
// standard error and the picture it wrote.
struct CaptureRun {
  bool overlayShown = false;
  int status = -1;
  std::string errors;
  DecodeResult picture;
};

// Runs `pictova capture ARGS -o FILE` (FILE in `folder`) with the environment; once `overlayUp`
// holds (20 seconds at most), does what the user does there (`act`), waits for the command to end
// and reads the picture.
CaptureRun runCapture(const std::filesystem::path& folder, std::vector<std::string> args,
                      const std::vector<std::pair<std::string, std::string>>& env,
                      const std::function<bool()>& overlayUp, const std::function<void()>& act) {
  const auto output = folder / "capture.png";
  const auto errors = folder / "stderr.txt";
  args.insert(args.begin(), "capture");
  args.insert(args.end(), {"-o", output.string()});
  Program capture(args, env, errors);
  CaptureRun run;
  run.overlayShown = waitFor(overlayUp, 20);
  if (run.overlayShown) {
    act();
    run.status = capture.wait(20);
  }
  run.errors = readFile(errors);
  if (run.status == 0) run.picture = decodeImageFile(output);
  return run;
}

class WaylandCaptureCommandTest : public ::testing::TestWithParam<double> {
 protected:
  ScopedHome home;
};

TEST_P(WaylandCaptureCommandTest, WritesExactlyThePixelsUnderTheDrag) {
  const double scale = GetParam();
  NestedSway sway(kWidth, kHeight, writeTestPattern(home.home(), kWidth, kHeight), scale);
  ASSERT_TRUE(sway.ready()) << sway.error();
  WaylandProgram session(sway, home.home());
  ASSERT_TRUE(session.ready()) << session.error();
  const std::string untouched = session.screenPixel(int(600 / scale), int(400 / scale));

  // The overlay dims the screen once it is up.
  const CaptureRun run = runCapture(
      home.home(), {}, session.environment(),
      [&] { return session.screenPixel(int(600 / scale), int(400 / scale)) != untouched; },
      [&] { session.drag(101, 103, 401, 303); });
  ASSERT_TRUE(run.overlayShown) << run.errors;
  ASSERT_EQ(run.status, 0) << run.errors;
  const auto& written = run.picture;
  ASSERT_TRUE(written) << written.message;
  const PixelBuffer& pixels = written.image->pixels;
  // The drag covers 300 by 200 of the output's pixels, whatever its scale.
  ASSERT_EQ(pixels.width(), 300);
  ASSERT_EQ(pixels.height(), 200);
  const auto seen = std::floor(scale) == scale ? grimPart(sway, home.home(), {101, 103, 300, 200})
                                               : nativePart(sway, {101, 103, 300, 200});
  ASSERT_TRUE(seen);
  EXPECT_EQ(differingPixels(pixels, *seen), 0);
  // The picture's density follows the output's scale (144 dpi on a 2x output, 108 at 150%).
  EXPECT_DOUBLE_EQ(written.image->scale, scale);
}

TEST(WaylandWindowCaptureTest, WhereTheCompositorTellsNoWindowsPlaceTheCommandSaysSo) {
  ScopedHome home;
  NestedSway sway(kWidth, kHeight, writeTestPattern(home.home(), kWidth, kHeight));
  ASSERT_TRUE(sway.ready()) << sway.error();
  WaylandProgram session(sway, home.home());
  ASSERT_TRUE(session.ready()) << session.error();
  // No SWAYSOCK: the program does not know it runs on sway.
  const auto errors = home.home() / "stderr.txt";
  Program capture({"capture", "--window", "-o", (home.home() / "window.png").string()}, session.environment(), errors);
  EXPECT_EQ(capture.wait(20), 2);
  EXPECT_EQ(readFile(errors), "pictova capture: Window selection is not available on this desktop\n");
  EXPECT_FALSE(std::filesystem::exists(home.home() / "window.png"));
}

TEST(WaylandPortalCaptureTest, WithThePortalForcedTheDragGivesTheSamePixels) {
  ScopedHome home;
  NestedSway sway(kWidth, kHeight, writeTestPattern(home.home(), kWidth, kHeight));
  ASSERT_TRUE(sway.ready()) << sway.error();
  PortalStack portal(sway);
  ASSERT_TRUE(portal.ready()) << portal.error();
  WaylandProgram session(sway, home.home());
  ASSERT_TRUE(session.ready()) << session.error();
  auto env = session.environment();
  env.emplace_back("PICTOVA_BACKEND", "portal");
  env.emplace_back("DBUS_SESSION_BUS_ADDRESS", portal.address());
  const std::string untouched = session.screenPixel(600, 400);

  const CaptureRun run = runCapture(
      home.home(), {"--verbose"}, env, [&] { return session.screenPixel(600, 400) != untouched; },
      [&] { session.drag(101, 103, 401, 303); });
  ASSERT_TRUE(run.overlayShown) << run.errors;
  ASSERT_EQ(run.status, 0) << run.errors;
  EXPECT_NE(run.errors.find("Wayland (desktop portal)"), std::string::npos) << run.errors;

  const auto& written = run.picture;
  ASSERT_TRUE(written) << written.message;
  ASSERT_EQ(written.image->pixels.width(), 300);
  ASSERT_EQ(written.image->pixels.height(), 200);
  const auto seen = grimPart(sway, home.home(), {101, 103, 300, 200});
  ASSERT_TRUE(seen);
  EXPECT_EQ(differingPixels(written.image->pixels, *seen), 0);
}

INSTANTIATE_TEST_SUITE_P(Scales, WaylandCaptureCommandTest, ::testing::Values(1.0, 2.0, 1.5));

TEST(WaylandCaptureCommandTest, ADragOnASecondOutputOfAnotherScaleGivesThatOutputsPixels) {
  ScopedHome home;
  // X11-1 at 1x on the left, X11-2 at 2x to its right (640x400 points from x = 1280).
  NestedSway sway(kWidth, kHeight, writeTestPattern(home.home(), kWidth, kHeight), 1, {}, 2);
  ASSERT_TRUE(sway.ready()) << sway.error();
  WaylandProgram session(sway, home.home());
  ASSERT_TRUE(session.ready()) << session.error();
  const std::string untouched = session.screenPixel(1280 + 300, 200);

  // On the second output's window, 101,103 to 401,303 of its own pixels.
  const CaptureRun run = runCapture(
      home.home(), {}, session.environment(), [&] { return session.screenPixel(1280 + 300, 200) != untouched; },
      [&] { session.drag(kWidth + 101, 103, kWidth + 401, 303); });
  ASSERT_TRUE(run.overlayShown) << run.errors;
  ASSERT_EQ(run.status, 0) << run.errors;
  // Where the region lies in the layout: 50.5,51.5 points into the second output.
  EXPECT_EQ(run.errors, "150x100+1331+52\n");

  const auto& written = run.picture;
  ASSERT_TRUE(written) << written.message;
  EXPECT_DOUBLE_EQ(written.image->scale, 2);
  const auto file = home.home() / "second.png";
  ASSERT_EQ(sway.run("grim -o X11-2 '" + file.string() + "'"), 0);
  auto second = decodeImageFile(file);
  ASSERT_TRUE(second) << second.message;
  const auto seen = cutOut(second.image->pixels, {101, 103, 300, 200});
  ASSERT_TRUE(seen);
  ASSERT_EQ(written.image->pixels.width(), 300);
  ASSERT_EQ(written.image->pixels.height(), 200);
  EXPECT_EQ(differingPixels(written.image->pixels, *seen), 0);
}

TEST(WaylandWindowCaptureTest, APickedWindowIsWrittenWithItsTitleBarAsSwayPlacedIt) {
  ScopedHome home;
  NestedSway sway(kWidth, kHeight, writeTestPattern(home.home(), kWidth, kHeight));
  ASSERT_TRUE(sway.ready()) << sway.error();
  WaylandProgram session(sway, home.home());
  ASSERT_TRUE(session.ready()) << session.error();
  auto env = session.environment();
  std::string windowEnv = "GDK_BACKEND=wayland ASAN_OPTIONS=detect_leaks=0 ";
  for (const auto& [name, value] : env)
    if (!value.empty()) windowEnv += name + "='" + value + "' ";
  const pid_t window = spawnTiedToTest({"/bin/sh", "-c", windowEnv + PICTOVA_COLOUR_WINDOW " 20c040 'green window'"});
  const std::string swaymsg = "swaymsg -s '" + sway.ipcSocket() + "' ";
  ASSERT_TRUE(waitFor([&] { return run(swaymsg + "-t get_tree").find("green window") != std::string::npos; }, 20));
  const std::string place =
      swaymsg + "'[title=\"green window\"] floating enable, resize set 400 300, move position 200 150'";
  // Green inside the floating window's place, and no longer outside it: the window tiled over
  // the whole output before the command took effect is green there too. Sway now and then
  // floats a window just mapped at its tiled size and drops the resize, so the command is
  // given again each second until the screen shows it.
  auto asked = std::chrono::steady_clock::time_point{};
  ASSERT_TRUE(waitFor([&] {
    if (session.screenPixel(400, 300) == "  32 192  64\n" && session.screenPixel(700, 500) != "  32 192  64\n")
      return true;
    if (std::chrono::steady_clock::now() - asked > std::chrono::seconds(1)) {
      run(place);
      asked = std::chrono::steady_clock::now();
    }
    return false;
  }, 20)) << session.screenPixel(400, 300) << session.screenPixel(700, 500) << run(swaymsg + "-t get_tree");

  env.emplace_back("SWAYSOCK", sway.ipcSocket());
  const std::string xdotool = "DISPLAY=" + sway.xDisplay() + " xdotool ";
  // The overlay tints the window under the pointer once it is up.
  const CaptureRun capture = runCapture(
      home.home(), {"--window"}, env,
      [&] {
        run(xdotool + "mousemove 400 300 mousemove 401 301");
        return session.screenPixel(400, 300) != "  32 192  64\n";
      },
      [&] { run(xdotool + "click 1"); });
  ASSERT_TRUE(capture.overlayShown) << capture.errors;
  ASSERT_EQ(capture.status, 0) << capture.errors;

  const auto& written = capture.picture;
  ASSERT_TRUE(written) << written.message;
  const PixelBuffer& pixels = written.image->pixels;
  // The 400 by 300 sway was told to make, its title bar and borders included.
  EXPECT_EQ(pixels.width(), 400);
  EXPECT_EQ(pixels.height(), 300);
  const std::string& geometry = capture.errors;
  int x = 0, y = 0, w = 0, h = 0;
  ASSERT_EQ(std::sscanf(geometry.c_str(), "%dx%d+%d+%d", &w, &h, &x, &y), 4) << geometry;
  EXPECT_EQ(geometry, "400x300+200+150\n");
  const auto seen = grimPart(sway, home.home(), {x, y, w, h});
  ASSERT_TRUE(seen);
  EXPECT_EQ(differingPixels(pixels, *seen), 0);
  stopChild(window);
}

TEST(WaylandSessionTest, ADesktopWithNoWayToCopyTheScreenIsSaidInOneLine) {
  ScopedHome home;
  const auto runtime = home.home() / "runtime";
  std::filesystem::create_directories(runtime);
  chmod(runtime.c_str(), 0700);
  // A Wayland session whose compositor does not answer, and no portal on the bus.
  const std::vector<std::pair<std::string, std::string>> env{{"WAYLAND_DISPLAY", (runtime / "wayland-9").string()},
                                                             {"XDG_RUNTIME_DIR", runtime.string()},
                                                             {"DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent"},
                                                             {"PICTOVA_BACKEND", ""}};
  // The capture command fails with its own status (2), the program with 1.
  const std::pair<std::vector<std::string>, int> starts[] = {{{"capture", "-o", "-"}, 2}, {{}, 1}};
  for (const auto& [args, status] : starts) {
    const auto errors = home.home() / "stderr.txt";
    Program program(args, env, errors);
    EXPECT_EQ(program.wait(20), status);
    const std::string text = readFile(errors);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
    EXPECT_NE(text.find("no way to copy the screen"), std::string::npos) << text;
  }
}

TEST(WaylandSessionTest, AnUnknownRouteIsRefusedInOneLine) {
  ScopedHome home;
  const auto errors = home.home() / "stderr.txt";
  Program program({"capture", "-o", "-"}, {{"PICTOVA_BACKEND", "mir"}}, errors);
  EXPECT_EQ(program.wait(20), 2);
  EXPECT_EQ(readFile(errors), "pictova capture: PICTOVA_BACKEND is \"mir\"; it takes x11, wlroots or portal.\n");
}

TEST(WaylandSessionTest, WithoutAWayToCopyTheScreenTheDesktopShowsThePermissionsWindowToo) {
  ScopedHome home;
  NestedSway sway(kWidth, kHeight, writeTestPattern(home.home(), kWidth, kHeight));
  ASSERT_TRUE(sway.ready()) << sway.error();
  WaylandProgram session(sway, home.home());
  ASSERT_TRUE(session.ready()) << session.error();
  auto env = session.environment();
  // The portal asked for, and no portal on the bus.
  env.emplace_back("PICTOVA_BACKEND", "portal");
  env.emplace_back("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent");
  const auto errors = home.home() / "stderr.txt";
  Program program({}, env, errors);
  const auto titles = [&] { return windowTitles(sway); };
  ASSERT_TRUE(waitFor([&] {
    const auto shown = titles();
    return std::find(shown.begin(), shown.end(), "Screen Capture Not Available") != shown.end();
  }, 20)) << readFile(errors);
  const std::string text = readFile(errors);
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
  EXPECT_NE(text.find("desktop portal cannot be used"), std::string::npos) << text;
  // Closed by the user: the program ends, having failed.
  run("swaymsg -s '" + sway.ipcSocket() + "' '[title=\"Screen Capture Not Available\"] kill'");
  EXPECT_EQ(program.wait(20), 1);
}

class WaylandJourneyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(sway.ready()) << sway.error();
    ASSERT_TRUE(session.ready()) << session.error();
    // The screen under the drag below, before anything of ours covers it.
    auto part = grimPart(sway, home.home(), {101, 103, 300, 200});
    ASSERT_TRUE(part);
    captured = std::move(*part);
  }

  // Waits for the overlay (it dims the screen), then drags over the 300 by 200 at 101,103.
  void selectRegion(const std::filesystem::path& errors) {
    const std::string untouched = session.screenPixel(600, 400);
    ASSERT_TRUE(waitFor([&] { return session.screenPixel(600, 400) != untouched; }, 20)) << readFile(errors);
    session.drag(101, 103, 401, 303);
  }

  // Quits the program, which must have run without a GTK critical warning.
  void quit(Program& program, const std::filesystem::path& errors) {
    Program({"quit"}, session.environment()).wait();
    EXPECT_EQ(program.wait(20), 0) << readFile(errors);
    EXPECT_EQ(readFile(errors).find("-CRITICAL"), std::string::npos) << readFile(errors);
  }

  ScopedHome home;
  NestedSway sway{kWidth, kHeight, writeTestPattern(home.home(), kWidth, kHeight)};
  WaylandProgram session{sway, home.home()};
  PixelBuffer captured;
};

TEST_F(WaylandJourneyTest, EditThenCtrlCPutsTheStyledPictureOnTheWaylandClipboard) {
  const auto errors = home.home() / "stderr.txt";
  Program program({"edit"}, session.environment(), errors);
  selectRegion(errors);
  const auto isEditor = [](const std::string& title) { return title.find(" - Pictova ") != std::string::npos; };
  const auto editorShown = [&] {
    const auto titles = windowTitles(sway);
    return std::any_of(titles.begin(), titles.end(), isEditor);
  };
  ASSERT_TRUE(waitFor(editorShown, 30)) << readFile(errors);

  // Ctrl+C in the editor, which has the keyboard: the canvas, with the capture in its middle.
  run("DISPLAY=" + sway.xDisplay() + " xdotool key ctrl+c");
  std::optional<PixelBuffer> copied;
  ASSERT_TRUE(waitFor([&] { return (copied = clipboardPNG(sway)).has_value(); }, 20)) << readFile(errors);
  EXPECT_GT(copied->width(), captured.width());
  EXPECT_GT(copied->height(), captured.height());
  const auto at = findInside(*copied, captured, captured.width() / 5, captured.height() / 5);
  ASSERT_TRUE(at) << "the capture is not in the copied picture";
  EXPECT_NEAR(at->first + captured.width() / 2, copied->width() / 2, copied->width() / 8);
  EXPECT_NEAR(at->second + captured.height() / 2, copied->height() / 2, copied->height() / 8);

  // The editor closes after copying; the picture stays on the clipboard.
  ASSERT_TRUE(waitFor([&] { return !editorShown(); }, 20)) << "the editor did not close";
  const auto still = clipboardPNG(sway);
  ASSERT_TRUE(still) << "the clipboard lost the picture when the editor closed";
  EXPECT_EQ(still->width(), copied->width());
  EXPECT_EQ(still->height(), copied->height());
  quit(program, errors);
}

TEST_F(WaylandJourneyTest, CopyPutsThePictureThereWithoutAnyWindowMapped) {
  const auto errors = home.home() / "stderr.txt";
  Program program({"copy"}, session.environment(), errors);
  selectRegion(errors);
  std::vector<std::string> seen;
  std::optional<PixelBuffer> copied;
  ASSERT_TRUE(waitFor([&] {
    for (auto& title : windowTitles(sway)) seen.push_back(title);
    return (copied = clipboardPNG(sway)).has_value();
  }, 30)) << readFile(errors);
  EXPECT_TRUE(seen.empty()) << "a window was mapped: " << seen.front();
  EXPECT_GT(copied->width(), captured.width());
  EXPECT_TRUE(findInside(*copied, captured, captured.width() / 5, captured.height() / 5))
      << "the capture is not in the copied picture";
  quit(program, errors);
}

}  // namespace
}  // namespace pictova::testing
