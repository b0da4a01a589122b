// From the end of a selection to the PNG on disk, for a full-screen region, beside scrot and maim
// capturing the same screen to PNG. The screen first gets desktop-like content: windows with title
// bars, lines of text, toolbars, a gradient and a photo-like area.
#include <X11/Xlib.h>
#include <cairo-xlib.h>
#include <cairo.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <future>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "capture/x11/X11CaptureBackend.h"
#include "capture/x11/X11DisplayHandle.h"
#include "capture/x11/X11ScreenGrabber.h"
#include "foundation/Log.h"
#include "foundation/ManualMainQueue.h"
#include "foundation/PrivateFolder.h"
#include "foundation/WorkerPool.h"

// runTool hands this on to posix_spawnp, so the tools inherit DISPLAY and the rest of our
// environment.
extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
// An odd count makes the median a time that was really measured: the fourth smallest of seven.
constexpr int kRuns = 7;

// Paints back to front, so each later shape covers part of the earlier ones: wallpaper, panel,
// windows, photo. Positions follow from the screen size, which keeps the layout alike at other
// resolutions.
void paintDesktop(cairo_t* cr, int width, int height) {
  // The fixed seed repeats the same words and noise at each start, so PNG sizes can be compared
  // between runs of the bench.
  std::mt19937 random(7);
  // Wallpaper: a diagonal gradient.
  cairo_pattern_t* wallpaper = cairo_pattern_create_linear(0, 0, width, height);
  cairo_pattern_add_color_stop_rgb(wallpaper, 0, 0.16, 0.27, 0.45);
  cairo_pattern_add_color_stop_rgb(wallpaper, 1, 0.55, 0.32, 0.52);
  cairo_set_source(cr, wallpaper);
  cairo_paint(cr);
  cairo_pattern_destroy(wallpaper);
  // A panel along the top.
  cairo_set_source_rgb(cr, 0.12, 0.12, 0.14);
  cairo_rectangle(cr, 0, 0, width, 28);
  cairo_fill(cr);
  const char* words[] = {"capture", "window", "region", "editor", "settings", "the", "of", "pixels", "screen",
                         "annotation", "export", "clipboard", "and", "with", "background", "shadow", "preset"};
  cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  // Windows with title bars, toolbars and text.
  const int windows = 3 + width / 900;
  // A 1920 x 1080 screen gets 3 + 1920 / 900 = 5 windows. Their left edges lie 256 pixels apart
  // from x = 40, and their tops cycle through y = 60, 195 and 330, so they overlap.
  for (int w = 0; w < windows; ++w) {
    const double x = 40 + (w * width / (windows + 1.0)) * 0.8;
    const double y = 60 + (w % 3) * height / 8.0;
    const double ww = width * 0.42;
    const double wh = height * 0.55;
    cairo_set_source_rgb(cr, 0.97, 0.97, 0.96);
    cairo_rectangle(cr, x, y, ww, wh);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, 0.85, 0.85, 0.86);
    cairo_rectangle(cr, x, y, ww, 34);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, 0.93, 0.93, 0.94);
    cairo_rectangle(cr, x, y + 34, ww, 40);
    cairo_fill(cr);
    for (int b = 0; b < 8; ++b) {
      cairo_set_source_rgb(cr, 0.3 + 0.07 * b, 0.45, 0.7 - 0.05 * b);
      cairo_rectangle(cr, x + 12 + b * 42, y + 42, 30, 24);
      cairo_fill(cr);
    }
    cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
    cairo_set_font_size(cr, 14);
    cairo_move_to(cr, x + 12, y + 22);
    cairo_show_text(cr, "Pictova - Document.txt");
    cairo_set_font_size(cr, 13);
    // The first baseline lies 96 below the window's top, clear of the title bar and toolbar, which
    // end at 74.
    for (double ly = y + 96; ly < y + wh - 10; ly += 19) {
      std::string line;
      // Counts about 8 pixels per character: an 806-pixel window is filled up to at least 100
      // characters. The last word may pass that, and nothing clips it.
      while (line.size() < static_cast<std::size_t>(ww / 8)) {
        line += words[random() % std::size(words)];
        line += ' ';
      }
      cairo_move_to(cr, x + 14, ly);
      cairo_show_text(cr, line.c_str());
    }
  }
  // A photo-like area: smooth shapes with noise, the hardest part for PNG.
  const int px = width * 2 / 3;
  const int py = height * 2 / 3;
  const int pw = width / 4;
  const int ph = height / 4;
  // At 1920 x 1080 this is 480 x 270 pixels, painted at (1280, 720) over whatever windows reach
  // there.
  cairo_surface_t* photo = cairo_image_surface_create(CAIRO_FORMAT_RGB24, pw, ph);
  auto* data = cairo_image_surface_get_data(photo);
  const int stride = cairo_image_surface_get_stride(photo);
  std::normal_distribution<double> noise(0, 6);
  for (int y = 0; y < ph; ++y)
    for (int x = 0; x < pw; ++x) {
      // RGB24 takes four bytes per pixel, in the order blue, green, red, unused on a little-endian
      // machine. Rows are found by the stride, which may exceed the width in bytes.
      auto* p = data + y * stride + x * 4;
      const double base = 128 + 90 * std::sin(x * 0.02) * std::cos(y * 0.03);
      // The base runs from 38 to 218, so blue can start as low as 38 * 0.6 = 22.8, less than four
      // standard deviations above zero. Without the clamp a negative sum would be converted to
      // unsigned char, which is undefined.
      p[0] = static_cast<unsigned char>(std::clamp(base * 0.6 + noise(random), 0.0, 255.0));
      p[1] = static_cast<unsigned char>(std::clamp(base * 0.9 + noise(random), 0.0, 255.0));
      p[2] = static_cast<unsigned char>(std::clamp(base + noise(random), 0.0, 255.0));
    }
  // The pixels were written behind cairo's back; this makes it drop anything it had cached of the
  // surface.
  cairo_surface_mark_dirty(photo);
  cairo_set_source_surface(cr, photo, px, py);
  cairo_paint(cr);
  cairo_surface_destroy(photo);
}

// Sorts its own copy, so the caller's order stays. The list must not be empty; for an even count
// this is the upper of the two middle values.
double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Runs a peer tool and returns its wall time in seconds, or a negative value on failure.
double runTool(const std::vector<std::string>& argv) {
  // The pointers borrow the strings in argv, which outlive the child's start. The list must end
  // with a null pointer.
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  const auto start = Clock::now();
  pid_t pid = -1;
  // Looks the tool up in PATH. A tool that isn't installed ends as -1, either here or through the
  // child's exit status.
  if (posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  // A tool that exits with an error or dies from a signal gives no time, however long it ran.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? seconds : -1;
}

// One row of the printed table. Seconds stay at -1 when the measurement failed, and the row is
// still printed.
struct Figure {
  std::string name;
  double seconds = -1;
  std::uintmax_t bytes = 0;
};

}  // namespace

int main() {
  using namespace pictova;
  x11::initThreads();  // the backend reads the screen on worker threads
  // Only the variable's presence counts: any value turns console logging on.
  log::setUp({{}, std::getenv("PICTOVA_BENCH_LOG") != nullptr});
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::fprintf(stderr, "no X display\n");
    return 1;
  }
  const int screen = DefaultScreen(display);
  const int width = DisplayWidth(display, screen);
  const int height = DisplayHeight(display, screen);
  // Desktop content in an override-redirect window that covers the screen.
  XSetWindowAttributes attributes{};
  // Keeps a window manager from moving, framing or resizing the window, so it covers the screen
  // exactly.
  attributes.override_redirect = True;
  const Window window = XCreateWindow(display, RootWindow(display, screen), 0, 0, width, height, 0, CopyFromParent,
                                      InputOutput, CopyFromParent, CWOverrideRedirect, &attributes);
  XMapRaised(display, window);
  // Waits until the server has handled the mapping; drawing into a window that isn't mapped yet
  // would be lost.
  XSync(display, False);
  cairo_surface_t* surface =
      cairo_xlib_surface_create(display, window, DefaultVisual(display, screen), width, height);
  cairo_t* cr = cairo_create(surface);
  paintDesktop(cr, width, height);
  cairo_destroy(cr);
  // The flush sends out cairo's pending drawing and the XSync below waits until the server has
  // done it, so the first capture sees the finished desktop.
  cairo_surface_flush(surface);
  XSync(display, False);

  const auto folder = PrivateFolder::path();
  std::vector<Figure> figures;

  // Ours: the backend as the service calls it once the overlay has gone, full screen.
  ManualMainQueue queue;
  WorkerPool workers(queue, 2);
  x11::X11CaptureBackend backend(workers);
  CaptureScreen whole;
  // With a scale of 1, the pixel frame and the logical frame hold the same numbers.
  whole.pixelFrame = {0, 0, width, height};
  whole.frame = {0, 0, static_cast<double>(width), static_cast<double>(height)};
  whole.scale = 1;
  auto selection = *CaptureSelection::make(whole, whole.frame);
  auto measureOurs = [&](const CaptureSelection& sel, const std::string& name) {
    Figure figure{name};
    std::vector<double> times;
    for (int run = 0; run < kRuns; ++run) {
      // As in the program: the backend gets ready when the overlay opens, while the user
      // selects (half a second here, a quick drag); the clock starts when the selection ends.
      backend.prepareRegionCapture({sel.screen});
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
      CaptureContext context{Uuid::generate(), std::make_shared<EditorPerformanceTrace>(Uuid::generate()),
                             [] { return true; }};
      // A promise can be fulfilled only once, so each run needs a new one.
      std::promise<std::optional<CaptureBackendResult>> done;
      const auto start = Clock::now();
      backend.captureRegion(sel, context, [&](std::optional<CaptureBackendResult> r) { done.set_value(std::move(r)); });
      // Blocks the main thread, and nothing runs the queue meanwhile. The callback therefore has
      // to come from a worker or from within captureRegion; one posted to the queue would wait
      // forever.
      auto result = done.get_future().get();
      times.push_back(std::chrono::duration<double>(Clock::now() - start).count());
      // Comes before the early return below, so a failed capture is also paired with its
      // prepareRegionCapture.
      backend.captureEnded();
      // One failed run drops the times gathered so far: the figure goes back with seconds at -1.
      if (!result || !std::holds_alternative<CapturedImage>(*result)) return figure;
      const auto& image = std::get<CapturedImage>(*result);
      figure.bytes = std::filesystem::file_size(image.fileURL);
      std::filesystem::remove(image.fileURL);
    }
    figure.seconds = median(times);
    return figure;
  };
  figures.push_back(measureOurs(selection, "pictova (live XShm grab)"));
  // Without a compositor the region comes from the copy taken when the overlay opened.
  {
    // Declared before the grabber, so the connection outlives it. The grab happens after painting
    // and shows the same desktop as the live runs.
    x11::DisplayPtr grabDisplay = x11::openDisplay();
    x11::X11ScreenGrabber grabber(grabDisplay.get());
    auto copy = grabber.grabRoot(grabber.rootBounds());
    // If the grab fails, the table goes without this row.
    if (copy) {
      CaptureScreen frozen = whole;
      frozen.frozenPixels = std::make_shared<const ScreenPixels>(std::move(*copy));
      figures.push_back(measureOurs(*CaptureSelection::make(frozen, frozen.frame), "pictova (overlay's screen copy)"));
    }
  }
  // The name also picks the command line and the file name in the loop below, so it must match the
  // strings compared there.
  figures.push_back(Figure{"scrot"});
  figures.push_back(Figure{"maim"});
  for (auto& figure : figures) {
    if (figure.name != "scrot" && figure.name != "maim") continue;
    const auto file = folder / (figure.name + ".png");
    std::vector<double> times;
    for (int run = 0; run < kRuns; ++run) {
      // All runs write the same file, so scrot needs -o to overwrite it; -z silences it and maim's
      // -u hides the cursor. The time includes starting the process.
      const double seconds = figure.name == "scrot" ? runTool({"scrot", "-o", "-z", file.string()})
                                                    : runTool({"maim", "-u", file.string()});
      if (seconds < 0) break;
      times.push_back(seconds);
    }
    // A median counts only over the full set; a tool that failed once keeps -1.
    if (times.size() == kRuns) {
      figure.seconds = median(times);
      figure.bytes = std::filesystem::file_size(file);
    }
    std::filesystem::remove(file);
  }

  std::printf("\nFull-screen capture to PNG at %dx%d (median of %d runs)\n", width, height, kRuns);
  std::printf("%-34s %10s %12s\n", "", "seconds", "bytes");
  for (const auto& f : figures) std::printf("%-34s %10.4f %12ju\n", f.name.c_str(), f.seconds, f.bytes);
  // The surface draws through the display connection, so it has to go first.
  cairo_surface_destroy(surface);
  XCloseDisplay(display);
  return 0;
}
