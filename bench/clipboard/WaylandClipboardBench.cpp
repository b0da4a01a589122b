// A 1920x1080 screenshot through the Wayland clipboard of a nested sway, in both directions:
// - write + paste: from writeImage() until wl-paste has handed over every byte of the PNG;
// - wl-paste alone, with wl-copy serving the same bytes: what the paste itself costs;
// - copy + read: wl-copy holds the PNG, from readForOpening() to its completion.
// Two pictures: one like a desktop (flat areas, bars and text-like strokes) and one of noise,
// the largest PNG a picture of that size gives. Usage: pictova-bench-clipboard [RUNS]
#include <glib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <random>

#include "NestedSway.h"
#include "WaylandPeer.h"
#include "foundation/GLibMainQueue.h"
#include "foundation/Log.h"
#include "image/ImageEncoders.h"
#include "support/TestEnvironment.h"
#include "ui/wayland/WaylandDataControlClipboard.h"

namespace {

using namespace pictova;
using namespace pictova::testing;
using Bytes = std::vector<std::uint8_t>;
using Clock = std::chrono::steady_clock;
// Limit in seconds handed to each wait below: the wl-paste process, the polling of wl-copy and the
// clipboard read.
constexpr double kSeconds = 60.0;

// The fixed seed gives the same picture, and so the same PNG size, in every run of the bench;
// results can then be compared.
PixelBuffer desktopPicture(int width, int height) {
  auto pixels = PixelBuffer::create(width, height);
  std::mt19937 random(7);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      std::uint8_t* p = pixels->pixel(x, y);
      const bool bar = y < 28 || (x > 300 && x < 1500 && y > 200 && y < 232);
      // Rows alternate in bands of 18: y = 288 gives 16, even, so it has strokes; y = 270 gives 15
      // and has none. The draw stands last, so the generator advances only inside the bands, where
      // two pixels in five turn dark.
      const bool text = x > 320 && x < 1480 && y > 260 && y < 900 && (y / 18) % 2 == 0 && (random() % 5) < 2;
      // The background steps up by one every 40 pixels along the diagonal and wraps after 60
      // steps. Its top value of 219 plus the 30 added to a channel below is 249, which still fits
      // a byte.
      const std::uint8_t shade = bar ? 40 : text ? 20 : std::uint8_t(160 + (x + y) / 40 % 60);
      p[0] = shade;
      p[1] = std::uint8_t(shade + (bar ? 0 : 10));
      p[2] = std::uint8_t(shade + (bar ? 5 : 30));
      p[3] = 255;
    }
  // An explicit move is needed because the automatic one covers a returned local itself, not the
  // picture it holds.
  return std::move(*pixels);
}

PixelBuffer noisePicture(int width, int height) {
  auto pixels = PixelBuffer::create(width, height);
  std::mt19937 random(11);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      // One draw feeds three channels from its low 24 bits: 0x00112233 gives 0x33, 0x22 and 0x11.
      const std::uint32_t value = random();
      std::uint8_t* p = pixels->pixel(x, y);
      p[0] = std::uint8_t(value);
      p[1] = std::uint8_t(value >> 8);
      p[2] = std::uint8_t(value >> 16);
      p[3] = 255;
    }
  return std::move(*pixels);
}

struct Stats {
  double median = 0, best = 0;
};

// Sorts its own copy, so the caller's order stays. Seven runs take index 3 as the median; an even
// count takes the upper of the two middle values. The list must not be empty, which main() ensures
// with at least one run.
Stats stats(std::vector<double> seconds) {
  std::sort(seconds.begin(), seconds.end());
  return {seconds[seconds.size() / 2], seconds.front()};
}

double since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// The stream is a temporary, closed at the end of the statement, so the file is complete when a
// caller passes its path on.
void writeFile(const std::filesystem::path& file, const Bytes& bytes) {
  std::ofstream(file, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// True only when wl-paste ends in time, exits with 0 and gave exactly the expected bytes; a
// cut-off transfer counts as a failure, not as a fast run.
bool paste(const NestedSway& sway, const Bytes& expected) {
  WaylandPeer peer(sway, {"wl-paste", "--no-newline", "--type", "image/png"});
  return peer.wait(kSeconds) && peer.status() == 0 && peer.output() == expected;
}

int fail(const char* what) {
  std::fprintf(stderr, "bench: %s\n", what);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  // atoi() gives 0 for text that is no number, which the lower bound turns into one run.
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
  log::setUp({.fileDirectory = {}, .console = false});
  ScopedHome home;
  const auto background = home.home() / "background.png";
  writeFile(background, *encodeInterlacedPNG(desktopPicture(64, 48)));
  NestedSway sway(1280, 800, background);
  if (!sway.ready()) return fail(sway.error().c_str());
  std::string error;
  auto clipboard = WaylandDataControlClipboard::connect(sway.socket(), GLibMainQueue::shared(), &error);
  if (!clipboard) return fail(error.c_str());

  std::printf("%-8s %10s | %-22s | %-22s | %-22s\n", "picture", "PNG bytes", "write + wl-paste", "wl-paste alone",
              "wl-copy + read");
  for (const auto& [name, pixels] : {std::pair{"desktop", desktopPicture(1920, 1080)},
                                     std::pair{"noise", noisePicture(1920, 1080)}}) {
    // Encoded before the clock starts, so no figure includes the PNG encoder.
    const auto png = std::make_shared<const Bytes>(*encodeInterlacedPNG(pixels));
    const auto file = home.home() / "copied.png";
    writeFile(file, *png);
    std::vector<double> ours, pasteAlone, read;
    for (int run = 0; run < runs; ++run) {
      auto start = Clock::now();
      // Each run takes the clipboard back from the previous run's wl-copy. The time includes
      // starting the wl-paste process and comparing its output.
      if (!clipboard->writeImage({png, nullptr}) || !paste(sway, *png)) return fail("write + paste failed");
      ours.push_back(since(start));

      // In the foreground wl-copy does not fork, so the process started here is the one that
      // serves. The holder lives to the end of the run because both the timed paste and the read
      // need it.
      WaylandPeer holder(sway, {"wl-copy", "--foreground", "--type", "image/png"}, file);
      // wl-copy is serving once a paste gets its bytes; only the later pastes are timed.
      if (!runMainLoopUntil([&] { return paste(sway, *png); }, kSeconds)) return fail("wl-copy never served");
      start = Clock::now();
      if (!paste(sway, *png)) return fail("paste from wl-copy failed");
      pasteAlone.push_back(since(start));

      std::optional<ClipboardOpenContent> content;
      start = Clock::now();
      // The callback writes into a local by reference, so the loop has to run until the content is
      // there before the run can end.
      clipboard->readForOpening([&](ClipboardOpenContent got) { content = std::move(got); });
      if (!runMainLoopUntil([&] { return content.has_value(); }, kSeconds) || !content->image ||
          content->image->bytes != *png)
        return fail("read failed");
      read.push_back(since(start));
    }
    const Stats a = stats(ours), b = stats(pasteAlone), c = stats(read);
    std::printf("%-8s %10zu | %7.1f ms (best %5.1f) | %7.1f ms (best %5.1f) | %7.1f ms (best %5.1f)\n", name,
                png->size(), a.median * 1e3, a.best * 1e3, b.median * 1e3, b.best * 1e3, c.median * 1e3,
                c.best * 1e3);
  }
  return 0;
}
