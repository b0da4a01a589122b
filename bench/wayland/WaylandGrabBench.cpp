// One full-screen grab of a nested sway at 1920x1080, four ways: the desktop portal's
// non-interactive Screenshot (the portal writes a PNG, we read, decode and remove it), the screen
// copy protocol (pixels straight from the compositor), grim writing its PNG, and our own capture
// of the whole screen to a PNG file (screen copies, then the capture encoder) beside it.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "NestedSway.h"
#include "PortalStack.h"
#include "TestPattern.h"
#include "capture/portal/PortalScreenshot.h"
#include "capture/wayland/ScreencopyScreenSource.h"
#include "capture/wayland/WaylandScreenGrabber.h"
#include "image/CapturePngEncoder.h"

namespace {

using Clock = std::chrono::steady_clock;

// Runs `grab` `runs` times after one warm-up; prints the median and the best in milliseconds.
bool measure(const char* name, int runs, const std::function<bool()>& grab) {
  if (!grab()) {
    std::fprintf(stderr, "%s: the warm-up grab failed\n", name);
    return false;
  }
  std::vector<double> times;
  for (int run = 0; run < runs; ++run) {
    const auto start = Clock::now();
    if (!grab()) {
      std::fprintf(stderr, "%s: grab %d failed\n", name, run + 1);
      return false;
    }
    times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  std::sort(times.begin(), times.end());
  std::printf("| %s | %.1f ms | %.1f ms |\n", name, times[times.size() / 2], times.front());
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace pictova;
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
  char folderName[] = "/tmp/pictova-bench-wayland.XXXXXX";
  if (!mkdtemp(folderName)) return 1;
  const std::filesystem::path folder = folderName;
  int status = 1;
  {
    testing::NestedSway sway(1920, 1080, testing::writeTestPattern(folder, 1920, 1080));
    testing::PortalStack portal(sway);
    if (!sway.ready() || !portal.ready()) {
      std::fprintf(stderr, "no session: %s%s\n", sway.error().c_str(), portal.error().c_str());
    } else {
      std::string error;
      auto grabber = WaylandScreenGrabber::connect(sway.socket(), &error);
      PortalScreenshot screenshot(portal.bus());
      const std::string grimFile = (folder / "grim.png").string();
      std::printf("1920x1080, %d runs after one warm-up\n\n| grab | median | best |\n|---|---|---|\n", runs);
      const bool measured =
          grabber &&
          measure("portal, non-interactive (to pixels)", runs,
                  [&] { return screenshot.grab(false, &error).has_value(); }) &&
          measure("screen copy protocol (to pixels)", runs, [&] { return grabber->grab(0, &error).has_value(); }) &&
          measure("grim (to a PNG file)", runs, [&] { return sway.run("grim '" + grimFile + "'") == 0; }) &&
          measure("screen copies to a PNG file, as `pictova capture` writes it", runs, [&] {
            // What a full-screen capture does once the selection ends: the outputs' still copies
            // (made when the overlay comes up), then the capture encoder from the copy to the file.
            ScreencopyScreenSource source(sway.socket());
            const auto copies = source.copyScreens(&error);
            if (copies.empty()) return false;
            const auto& pixels = *copies.front().pixels;
            const auto view = pixels.view(pixels.area());
            CapturePngEncoder encoder;
            const auto bytes = encoder.encode(*view, copies.front().scale);
            return !bytes.empty() && writeCapturePngFile(folder / "capture.png", bytes, &error);
          });
      if (!measured) std::fprintf(stderr, "failed: %s\n", error.c_str());
      status = measured ? 0 : 1;
    }
  }
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
  return status;
}
