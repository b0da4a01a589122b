// Times the editor page in a real WebKitGTK view:
//   page start → "editorReady" (a new web view and web process each time),
//   loadCapture of a 3840×2160 capture → "captureReady",
//   updateStyle → "renderReady",
//   a 1000×600 pixelated redaction on the 3840×2160 capture → "renderReady", and the page's own
//   time to compute the blocks.
// Usage: scripts/with-display.sh build/release/bench/page/pictova_page_bench [iterations]
#include <gtk/gtk.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "PageHarness.h"
#include "foundation/Uuid.h"
#include "support/TestEnvironment.h"

using namespace pictova;
using namespace pictova::testing;
using nlohmann::json;

namespace {

// One timed step: the label to print and one sample in milliseconds for each iteration whose event
// arrived. A wait that ends empty adds nothing, so n can be smaller than the iteration count.
struct Series {
  const char* name;
  std::vector<double> millis;
};

// Works on a sorted copy, so the samples keep their order of arrival. The median is the element at
// size / 2: with 5 samples the third smallest, with 4 also the third, the upper of the middle
// pair. front() and back() need the early return for an empty series.
void report(const Series& s) {
  if (s.millis.empty()) {
    std::printf("%-52s  no samples\n", s.name);
    return;
  }
  std::vector<double> v = s.millis;
  std::sort(v.begin(), v.end());
  std::printf("%-52s  median %8.1f ms   min %8.1f ms   max %8.1f ms   (n=%zu)\n", s.name, v[v.size() / 2], v.front(),
              v.back(), v.size());
}

// A screenshot-like 3840×2160 picture: window-ish panels, gradients and text.
std::vector<std::uint8_t> largeCapture() {
  return makePng(3840, 2160, [](cairo_t* cr) {
    cairo_pattern_t* gradient = cairo_pattern_create_linear(0, 0, 3840, 2160);
    cairo_pattern_add_color_stop_rgb(gradient, 0, 0.15, 0.2, 0.35);
    cairo_pattern_add_color_stop_rgb(gradient, 1, 0.6, 0.3, 0.4);
    cairo_set_source(cr, gradient);
    cairo_paint(cr);
    cairo_pattern_destroy(gradient);
    cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, 22);
    // Six panels in three columns and two rows. Panel 4 is in column 1 and row 1, so x = 80 + 1240
    // = 1320 and y = 80 + 1040 = 1120. The last panel ends at 3720 by 2080, inside the picture.
    for (int panel = 0; panel < 6; ++panel) {
      const double x = 80 + (panel % 3) * 1240;
      const double y = 80 + (panel / 3) * 1040;
      cairo_set_source_rgb(cr, 0.97, 0.97, 0.97);
      cairo_rectangle(cr, x, y, 1160, 960);
      cairo_fill(cr);
      cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
      for (int line = 0; line < 30; ++line) {
        cairo_move_to(cr, x + 30, y + 50 + line * 30);
        cairo_show_text(cr, "The quick brown fox jumps over the lazy dog 0123456789 user@example.com");
      }
    }
  });
}

// Both times are microseconds on the g_get_monotonic_time clock: 1000 and 3500 give 2.5.
double millisSince(std::int64_t start, std::int64_t end) { return (end - start) / 1000.0; }

// Waits for an event of one capture generation and, when revision is not negative, of that output
// revision. The is_object test comes first because value() throws on other JSON types. A payload
// without outputRevision reads as -1 and can't match a requested revision.
std::optional<PageEvent> waitFor(PageHarness& page, const std::string& name, const std::string& generation,
                                 std::int64_t revision = -1) {
  return page.waitForEvent(name, [&](const PageEvent& e) {
    if (!e.payload.is_object() || e.payload.value("generationID", "") != generation) return false;
    return revision < 0 || e.payload.value("outputRevision", std::int64_t{-1}) == revision;
  }, 30.0);
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  // atoi gives 0 for text that is no number, and max raises that to 1, so at least one iteration
  // runs.
  const int iterations = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  ScopedHome home;
  const std::vector<std::uint8_t> png = largeCapture();
  std::printf("capture: 3840x2160 PNG of %zu bytes, %d iterations\n", png.size(), iterations);

  Series start{"page start -> editorReady", {}};
  Series load{"loadCapture 3840x2160 -> captureReady", {}};
  Series style{"updateStyle -> renderReady", {}};
  Series pixelate{"pixelate 1000x600 on 3840x2160 -> renderReady", {}};
  Series decoded{"  of which until webImageDecoded", {}};
  Series pixelateCompute{"in page: read, average and draw a 1000x600 box", {}};
  Series pixelateMoved{"moved 1000x600 pixelation -> renderReady", {}};

  std::vector<std::string> lastLogs;
  for (int i = 0; i < iterations; ++i) {
    PageHarness page(1400, 1000);
    const std::string shell = Uuid::generate().string();
    const std::int64_t started = g_get_monotonic_time();
    page.loadShell(shell);
    auto ready = page.waitForEvent("editorReady", {}, 30.0);
    if (!ready) {
      std::fprintf(stderr, "editorReady did not arrive\n");
      return 1;
    }
    start.millis.push_back(millisSince(started, ready->receivedAt));

    // A new ID for each iteration lets waitFor() tell this capture's events from others. The image
    // is registered under its URL before loadCapture names that URL, so it is there when the page
    // asks.
    const std::string generation = Uuid::generate().string();
    const std::string url = "pictova-capture://capture/" + generation;
    page.serve(url, png);
    json payload = {{"generationID", generation}, {"outputRevision", 1}, {"imageURL", url}, {"width", 3840},
                    {"height", 2160}, {"scale", 1.0},
                    {"style", "body { margin: 0; } .image img { display: block; width: 1200px; }"},
                    {"watermark", ""}, {"redactRects", json::array()}, {"textRects", json::array()},
                    {"annotationDefaults", {{"text", "#ff0000"}, {"arrow", "#ff0000"}, {"shape", "#ff0000"}, {"redact", "#000000"}}},
                    {"textDefaults", {{"size", 32}}}, {"redactDefaults", {{"mode", "pixelate"}}},
                    {"arrowDefaults", {{"style", "normal"}, {"weight", "medium"}}}};
    std::int64_t sent = g_get_monotonic_time();
    page.evaluate("void window.PictovaEditor.loadCapture(" + payload.dump() + ");");
    auto captured = waitFor(page, "captureReady", generation);
    if (!captured) {
      std::fprintf(stderr, "captureReady did not arrive\n");
      return 1;
    }
    load.millis.push_back(millisSince(sent, captured->receivedAt));
    // Counted from the same start as the load sample, so the two overlap and must not be added up.
    // A missing captureReady ends the run, while a missing webImageDecoded only leaves this series
    // one sample short.
    if (auto image = waitFor(page, "webImageDecoded", generation)) decoded.millis.push_back(millisSince(sent, image->receivedAt));

    // Each later step raises outputRevision by one and waits for that number, so a late
    // renderReady from an earlier step is not taken for its own.
    json update = {{"generationID", generation}, {"outputRevision", 2},
                   {"style", "body { margin: 0; } .background { padding: 40px; } .image img { display: block; width: 1100px; }"},
                   {"watermark", "bench"}};
    sent = g_get_monotonic_time();
    page.evaluate("void window.PictovaEditor.updateStyle(" + update.dump() + ");");
    if (auto rendered = waitFor(page, "renderReady", generation, 2)) style.millis.push_back(millisSince(sent, rendered->receivedAt));

    // Builds a document with one redaction, of which only x varies. The imageRect follows from the
    // style set above: the padding of 40 gives x and y, and 1100 × 2160 / 3840 = 618.75 rounds to
    // the height of 619.
    auto state = [](double x) {
      return json{{"version", 1}, {"documentSerial", 1}, {"canvasRect", {{"x", 0}, {"y", 0}, {"width", 1180}, {"height", 700}}},
                  {"imageRect", {{"x", 40}, {"y", 40}, {"width", 1100}, {"height", 619}}},
                  {"imageSize", {{"width", 3840}, {"height", 2160}}},
                  {"annotations", json::array({{{"id", "r"}, {"type", "redact"}, {"zIndex", 1}, {"x", x}, {"y", 500},
                                                {"width", 1000}, {"height", 600}, {"redactMode", "pixelate"}}})}};
    };
    sent = g_get_monotonic_time();
    page.evaluate("void window.PictovaEditor.restoreDocumentState(" +
                  json{{"generationID", generation}, {"outputRevision", 3}, {"state", state(300)}}.dump() + ");");
    if (auto rendered = waitFor(page, "renderReady", generation, 3)) pixelate.millis.push_back(millisSince(sent, rendered->receivedAt));

    // Same annotation id, new place: the first box spans x from 300 to 1300, this one from 1500 to
    // 2500, so they share no pixels.
    sent = g_get_monotonic_time();
    page.evaluate("void window.PictovaEditor.restoreDocumentState(" +
                  json{{"generationID", generation}, {"outputRevision", 4}, {"state", state(1500)}}.dump() + ");");
    if (auto rendered = waitFor(page, "renderReady", generation, 4)) pixelateMoved.millis.push_back(millisSince(sent, rendered->receivedAt));
    // The page's own work for one box, timed inside it: reading the capture's pixels under the
    // box, averaging the blocks and drawing them.
    if (auto times = page.evaluate(R"JS(
          (function () {
            const source = new Pictova.Redact.PixelSource(document.querySelector('.image img'));
            const canvas = document.createElement('canvas');
            const t0 = performance.now();
            Pictova.Redact.paintPixelated(canvas, source, { x: 300, y: 500, width: 1000, height: 600 }, 1);
            const t1 = performance.now();
            source.dispose();
            return t1 - t0;
          })()
        )JS");
        times && times->is_number()) {
      // performance.now() counts in milliseconds, so the number is stored as it comes. Only
      // paintPixelated lies between the two readings; creating and disposing of the source do not
      // count.
      pixelateCompute.millis.push_back(times->get<double>());
    }
    lastLogs = page.logs();
    // An error ends the run before the reports are printed, so no figures come from a page that
    // failed.
    if (!page.pageErrors().empty()) {
      std::fprintf(stderr, "page errors: %s\n", page.pageErrors().front().c_str());
      return 1;
    }
  }

  std::printf("page log of the last capture load:\n");
  for (const auto& line : lastLogs) std::printf("  %s\n", line.c_str());
  report(start);
  report(load);
  report(decoded);
  report(style);
  report(pixelate);
  report(pixelateCompute);
  report(pixelateMoved);
  return 0;
}
