// Image core speed, each figure beside its peer on the same pixels:
//   capture PNG (ours: Up filter + libdeflate level 1) vs libpng level 1 and libpng defaults,
//   exported Adam7 PNG vs libpng defaults without interlacing (both RGB: the pixels are opaque),
//   frame analysis of a 954 x 954 capture, style sheet and legacy document of a 4K capture.
// Output sizes are reported as the "bytes" counter.

#include <benchmark/benchmark.h>
#include <glib.h>
#include <png.h>

#include <csetjmp>
#include <map>
#include <memory>

#include "ScreenshotContent.h"
#include "foundation/Log.h"
#include "foundation/Uuid.h"
#include "image/FrameAnalysis.h"
#include "image/ImageEncoders.h"
#include "style/LegacyDocument.h"
#include "style/PageStyle.h"
#include "image/PngWriter.h"

namespace pictova::bench {
namespace {

// Draws each size once and keeps it, so drawing stays out of the timed loops. Returned references
// stay valid because std::map doesn't move its entries on insertion. Widths from 3000 up are drawn
// at scale 2: 3840 x 2160 shows the layout of a 1920 x 1080 desktop with doubled detail.
const PixelBuffer& screenshot(int width, int height) {
  static std::map<std::pair<int, int>, PixelBuffer> cache;
  auto found = cache.find({width, height});
  if (found == cache.end()) {
    found = cache.emplace(std::pair{width, height}, screenshotContent(width, height, width >= 3000 ? 2.0 : 1.0)).first;
  }
  return found->second;
}

// libpng hands over the encoded stream in pieces; the io pointer is the vector that libpngEncode
// passed to png_set_write_fn.
void appendBytes(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}
// Memory needs no flush, but a null pointer would make libpng fall back to its default, which
// treats the io pointer as a FILE*.
void noFlush(png_structp) {}

// libpng as an application would call it. level < 0 leaves libpng's defaults; rgb drops the
// (opaque) alpha as our capture writer does.
std::vector<std::uint8_t> libpngEncode(const PixelBuffer& image, int level, bool rgb, bool interlaced = false) {
  std::vector<std::uint8_t> out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // Filled before setjmp, so a jump back from an error can't skip the construction of the vector.
  // libpng asks for non-const rows but only reads them when writing.
  std::vector<png_bytep> rows(static_cast<std::size_t>(image.height()));
  for (int y = 0; y < image.height(); ++y) rows[y] = const_cast<png_bytep>(image.row(y));
  // libpng reports errors by jumping back here. The caller then gets an empty vector, which shows
  // as 0 in the bytes counter.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return {};
  }
  png_set_write_fn(png, &out, appendBytes, noFlush);
  if (level >= 0) png_set_compression_level(png, level);
  png_set_IHDR(png, info, image.width(), image.height(), 8, rgb ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_RGB_ALPHA,
               interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  // The header says RGB while the rows hold four bytes per pixel; this makes libpng drop the
  // fourth. Without it the rows would be read as packed three-byte pixels. It belongs after
  // png_write_info, where write transformations are set.
  if (rgb) png_set_filler(png, 0, PNG_FILLER_AFTER);
  png_write_image(png, rows.data());
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return out;
}

// Times the encoding into memory alone: the picture is fetched before the loop. The two ranges are
// the width and height that sizes() registers.
void CapturePNG_Ours(benchmark::State& state) {
  const PixelBuffer& image = screenshot(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  std::size_t bytes = 0;
  for (auto _ : state) bytes = encodeCapturePNG(image, 2.0).size();
  state.counters["bytes"] = static_cast<double>(bytes);
}

// Adds the cost of the file to the encoding. Each iteration writes the same path, and the file is
// removed after the last.
void CapturePNG_OursToFile(benchmark::State& state) {
  const PixelBuffer& image = screenshot(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  const std::string path = std::string(g_get_tmp_dir()) + "/pictova-bench-capture.png";
  for (auto _ : state) writePNG(image, 2.0, path);
  std::remove(path.c_str());
}

// Drops the alpha as our writer does, so both encoders store the same RGB pixels.
void CapturePNG_LibpngLevel1(benchmark::State& state) {
  const PixelBuffer& image = screenshot(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  std::size_t bytes = 0;
  for (auto _ : state) bytes = libpngEncode(image, 1, true).size();
  state.counters["bytes"] = static_cast<double>(bytes);
}

// A level of -1 skips png_set_compression_level, leaving both the level and the filters to libpng.
void CapturePNG_LibpngDefaults(benchmark::State& state) {
  const PixelBuffer& image = screenshot(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  std::size_t bytes = 0;
  for (auto _ : state) bytes = libpngEncode(image, -1, true).size();
  state.counters["bytes"] = static_cast<double>(bytes);
}

// 2200 is below the 3000 limit in screenshot(), so this picture is drawn at scale 1.
void ExportPNG_Adam7(benchmark::State& state) {
  const PixelBuffer& image = screenshot(2200, 1300);
  std::size_t bytes = 0;
  for (auto _ : state) bytes = encodeInterlacedPNG(image)->size();
  state.counters["bytes"] = static_cast<double>(bytes);
}

// Uses the same 2200 x 1300 picture as ExportPNG_Adam7, so the two times and sizes can be set side
// by side.
void ExportPNG_LibpngDefaults(benchmark::State& state) {
  const PixelBuffer& image = screenshot(2200, 1300);
  std::size_t bytes = 0;
  for (auto _ : state) bytes = libpngEncode(image, -1, true).size();
  state.counters["bytes"] = static_cast<double>(bytes);
}

void ExportJPEG(benchmark::State& state) {
  const PixelBuffer& image = screenshot(2200, 1300);
  std::size_t bytes = 0;
  for (auto _ : state) bytes = encodeJPEG(image)->size();
  state.counters["bytes"] = static_cast<double>(bytes);
}

void FrameAnalysis_954_WhiteFrame(benchmark::State& state) {
  // The library may call a benchmark function several times while it looks for an iteration count;
  // static keeps the picture from being drawn again. The white frame is 40 pixels wide, around a
  // screenshot of 874 x 874.
  static const PixelBuffer image = framedScreenshot(954, 954, 40);
  for (auto _ : state) benchmark::DoNotOptimize(analyseFrame(image));
}

void FrameAnalysis_954_Screenshot(benchmark::State& state) {
  // No dominant colour in the frame: census only.
  static const PixelBuffer image = screenshotContent(954, 954, 1.0);
  for (auto _ : state) benchmark::DoNotOptimize(analyseFrame(image));
}

void FrameAnalysis_954_EveryFramePixelDifferent(benchmark::State& state) {
  // The census's worst case: no two frame pixels similar, so each is compared with all before it.
  static const PixelBuffer image = [] {
    PixelBuffer pixels = *PixelBuffer::create(954, 954);
    std::uint32_t seed = 7;
    for (std::size_t i = 0; i < pixels.byteSize(); ++i) {
      // A linear congruential generator; unsigned arithmetic wraps by definition, so the sequence
      // is fixed by the seed. The top byte is taken because the low bits of such a generator
      // repeat after short cycles.
      seed = seed * 1664525u + 1013904223u;
      pixels.data()[i] = static_cast<std::uint8_t>(seed >> 24);
    }
    // The loop above filled the alpha bytes with noise too; this makes the picture opaque again.
    for (int y = 0; y < 954; ++y)
      for (int x = 0; x < 954; ++x) pixels.pixel(x, y)[3] = 255;
    return pixels;
  }();
  for (auto _ : state) benchmark::DoNotOptimize(analyseFrame(image));
}

// Passes the picture's own pixel size as the other two arguments, which makes it a 1x capture.
void FrameAnalysis_954_GatedAt1x(benchmark::State& state) {
  static const PixelBuffer image = framedScreenshot(954, 954, 40);
  for (auto _ : state) benchmark::DoNotOptimize(getBorderColor(image, 954, 954));
}

// Shared by both style sheet benchmarks, so the sheet they build is the same and their times can
// be compared.
RenderProperties captureProperties() {
  RenderProperties p;
  p.borderColor = "#FFFFFF";
  p.watermarkText = "Screenshot by Pictova";
  p.backgroundID = "love";
  return p;
}

BackgroundSources sources() {
  BackgroundSources s;
  // Static, so the lambda can use it without capturing it and it is still there after sources()
  // has returned. Each name asked for gets this same text.
  static const std::string artwork = [] {
    std::string text(230000, 'A');  // the size of one artwork's base64
    return text;
  }();
  s.artworkBase64 = [](std::string_view) { return artwork; };
  return s;
}

// 1920 x 1080 is the logical size of a 3840 x 2160 capture at scale 2.
void StyleSheet_4K(benchmark::State& state) {
  const RenderProperties p = captureProperties();
  const BackgroundSources s = sources();
  std::size_t bytes = 0;
  for (auto _ : state) bytes = buildStyleSheet(p, 1920, 1080, s).size();
  state.counters["bytes"] = static_cast<double>(bytes);
}

void StyleSheetAndLegacyDocument_4K(benchmark::State& state) {
  const RenderProperties p = captureProperties();
  const BackgroundSources s = sources();
  const auto png = encodeCapturePNG(screenshot(3840, 2160), 2.0);
  // GLib allocated the text, so g_free has to release it. It is encoded once, outside the loop,
  // and stays alive while the documents are built from it.
  std::unique_ptr<gchar, decltype(&g_free)> base64(g_base64_encode(png.data(), png.size()), g_free);
  LegacyDocumentInputs in;
  in.documentGeneration = Uuid::generate();
  in.annotationColors = {{"text", "#ff0000"}, {"arrow", "#ff0000"}, {"shape", "#ff0000"}, {"redact", "#000000"}};
  in.imageWidth = 1920;
  in.imageHeight = 1080;
  in.pngBase64 = base64.get();
  // Spreads 200 text boxes along a diagonal. The last, at (1791, 995), ends at (1911, 1009), still
  // inside the image.
  for (int i = 0; i < 200; ++i) in.recognisedTextRects.push_back({i * 9.0, i * 5.0, 120, 14});
  in.sensitiveTextRects = {{100, 100, 200, 14}};
  in.watermarkText = p.watermarkText;
  std::size_t bytes = 0;
  // The style sheet is built anew in each iteration, so this time includes what StyleSheet_4K
  // measures alone.
  for (auto _ : state) bytes = buildLegacyDocument(buildStyleSheet(p, 1920, 1080, s), in).size();
  state.counters["bytes"] = static_cast<double>(bytes);
}

// The PNG is made before the loop; the time covers the base64 conversion with the allocation and
// release of its text.
void Base64OfCapturePNG_4K(benchmark::State& state) {
  const auto png = encodeCapturePNG(screenshot(3840, 2160), 2.0);
  for (auto _ : state) {
    std::unique_ptr<gchar, decltype(&g_free)> text(g_base64_encode(png.data(), png.size()), g_free);
    benchmark::DoNotOptimize(text.get());
  }
}

// Registers each capture benchmark twice, at full HD and 4K; the pair arrives as range(0) and
// range(1).
void sizes(benchmark::internal::Benchmark* b) { b->Args({1920, 1080})->Args({3840, 2160}); }

BENCHMARK(CapturePNG_Ours)->Apply(sizes)->Unit(benchmark::kMillisecond);
BENCHMARK(CapturePNG_LibpngLevel1)->Apply(sizes)->Unit(benchmark::kMillisecond);
BENCHMARK(CapturePNG_LibpngDefaults)->Apply(sizes)->Unit(benchmark::kMillisecond);
BENCHMARK(CapturePNG_OursToFile)->Apply(sizes)->Unit(benchmark::kMillisecond);
BENCHMARK(ExportPNG_Adam7)->Unit(benchmark::kMillisecond);
BENCHMARK(ExportPNG_LibpngDefaults)->Unit(benchmark::kMillisecond);
BENCHMARK(ExportJPEG)->Unit(benchmark::kMillisecond);
BENCHMARK(FrameAnalysis_954_WhiteFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(FrameAnalysis_954_Screenshot)->Unit(benchmark::kMillisecond);
BENCHMARK(FrameAnalysis_954_EveryFramePixelDifferent)->Unit(benchmark::kMillisecond);
// Reported in microseconds, where the other frame analysis benchmarks use milliseconds.
BENCHMARK(FrameAnalysis_954_GatedAt1x)->Unit(benchmark::kMicrosecond);
BENCHMARK(StyleSheet_4K)->Unit(benchmark::kMicrosecond);
BENCHMARK(StyleSheetAndLegacyDocument_4K)->Unit(benchmark::kMillisecond);
BENCHMARK(Base64OfCapturePNG_4K)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace pictova::bench

int main(int argc, char** argv) {
  // The analysis logs a line per call; keep the console for the figures.
  pictova::log::setUp({.fileDirectory = {}, .console = false});
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
