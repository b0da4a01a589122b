/*
 * Turns a bitmap into lines of text with Tesseract, working on horizontal bands in parallel. A
 * request makes a grey copy of the bitmap, at half size if asked, cuts it at quiet rows and queues
 * one task per band on a worker pool. Each task borrows an engine from a shared store, recognises
 * its rows and fills its own result slot; the one that finishes last joins the slots from top to
 * bottom, or reports an error, and calls the completion. Tasks hold the job and the engine store
 * by shared pointer, not the provider.
 */
#include "image/TesseractTextProvider.h"

#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <thread>

#include "foundation/GLibMainQueue.h"
#include "foundation/Log.h"
#include "foundation/WorkerPool.h"
#include "image/OpenMpThreadLimit.h"

namespace pictova {

namespace {

// A grey, top-down, one-byte-a-pixel copy of part of a bitmap.
struct GreyImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;
  std::uint8_t* row(int y) { return pixels.data() + static_cast<std::size_t>(y) * width; }
  const std::uint8_t* row(int y) const { return pixels.data() + static_cast<std::size_t>(y) * width; }
};

// Luminance with transparency laid over white (transparent window corners read as paper).
std::uint8_t greyOf(const std::uint8_t* p) {
  // The weights add up to 1000, and the 500 here and the 127 below round to nearest. Black at
  // alpha 128 becomes (255 x 127 + 127) / 255 = 127; at alpha 0 any colour becomes 255.
  unsigned luminance = (p[0] * 299u + p[1] * 587u + p[2] * 114u + 500u) / 1000u;
  unsigned alpha = p[3];
  return static_cast<std::uint8_t>((luminance * alpha + 255u * (255u - alpha) + 127u) / 255u);
}

GreyImage makeGrey(const PixelBuffer& bitmap, bool halve) {
  GreyImage grey;
  if (!halve) {
    grey.width = bitmap.width();
    grey.height = bitmap.height();
    grey.pixels.resize(static_cast<std::size_t>(grey.width) * grey.height);
    for (int y = 0; y < grey.height; ++y) {
      const std::uint8_t* source = bitmap.row(y);
      std::uint8_t* target = grey.row(y);
      for (int x = 0; x < grey.width; ++x) target[x] = greyOf(source + 4 * x);
    }
    return grey;
  }
  // Half size, each pixel the mean of a 2x2 block (a lone last row or column is averaged alone).
  grey.width = (bitmap.width() + 1) / 2;
  grey.height = (bitmap.height() + 1) / 2;
  grey.pixels.resize(static_cast<std::size_t>(grey.width) * grey.height);
  for (int y = 0; y < grey.height; ++y) {
    int y0 = 2 * y;
    int y1 = std::min(y0 + 1, bitmap.height() - 1);
    std::uint8_t* target = grey.row(y);
    for (int x = 0; x < grey.width; ++x) {
      int x0 = 2 * x;
      int x1 = std::min(x0 + 1, bitmap.width() - 1);
      unsigned sum = greyOf(bitmap.pixel(x0, y0)) + greyOf(bitmap.pixel(x1, y0)) + greyOf(bitmap.pixel(x0, y1)) +
                     greyOf(bitmap.pixel(x1, y1));
      target[x] = static_cast<std::uint8_t>((sum + 2) / 4);
    }
  }
  return grey;
}

// How much is drawn on each row: the number of strong steps between neighbouring pixels.
std::vector<int> rowActivity(const GreyImage& grey) {
  std::vector<int> activity(grey.height, 0);
  for (int y = 0; y < grey.height; ++y) {
    const std::uint8_t* row = grey.row(y);
    int steps = 0;
    // Steps of 32 or less are ignored, so flat areas and soft gradients count as quiet.
    for (int x = 1; x < grey.width; ++x) steps += std::abs(int(row[x]) - int(row[x - 1])) > 32;
    activity[y] = steps;
  }
  return activity;
}

// Row indices where the image is cut into bands: near even splits, on the quietest row close by
// so that a cut rarely goes through a line of text.
std::vector<int> bandCuts(const GreyImage& grey, int bands) {
  std::vector<int> cuts{0};
  // Bands would get fewer than 64 rows otherwise; such an image stays whole, with the cuts {0,
  // height}.
  if (bands > 1 && grey.height >= 64 * bands) {
    auto activity = rowActivity(grey);
    // A quarter of a band each way, so the search ranges of neighbouring cuts stay apart. With 800
    // rows and 4 bands the first cut is sought in rows 150 to 250 and the second in 350 to 450.
    int reach = grey.height / (4 * bands);
    for (int i = 1; i < bands; ++i) {
      int target = grey.height * i / bands;
      int best = target;
      for (int distance = 0; distance <= reach; ++distance) {
        for (int candidate : {target - distance, target + distance}) {
          if (candidate <= cuts.back() || candidate >= grey.height) continue;
          // Strictly less, so among equally quiet rows the one nearest the even split wins.
          if (activity[candidate] < activity[best]) best = candidate;
        }
        if (activity[best] == 0) break;
      }
      if (best > cuts.back()) cuts.push_back(best);
    }
  }
  cuts.push_back(grey.height);
  return cuts;
}

// Samples every second pixel of every second row in [top, bottom). Exactly half dark does not
// count as dark.
bool hasDarkBackground(const GreyImage& grey, int top, int bottom) {
  // The most common brightness decides: a page of light text on dark is mostly dark pixels.
  std::uint64_t dark = 0;
  std::uint64_t total = 0;
  for (int y = top; y < bottom; y += 2) {
    const std::uint8_t* row = grey.row(y);
    for (int x = 0; x < grey.width; x += 2, ++total) dark += row[x] < 110;
  }
  return total > 0 && dark * 2 > total;
}

// Frees the text that Tesseract returns as a new[] array the caller owns, also when the loop moves
// on early.
struct CharArray {
  char* text;
  explicit CharArray(char* t) : text(t) {}
  ~CharArray() { delete[] text; }
  CharArray(const CharArray&) = delete;
  CharArray& operator=(const CharArray&) = delete;
};

constexpr int kSpaceGapDivisor = 8;

// Reads the text lines of a recognised band. Boxes are normalised against the whole image.
std::vector<TextObservation> readLines(tesseract::TessBaseAPI& api, int bandTop, int imageWidth, int imageHeight) {
  std::vector<TextObservation> lines;
  std::unique_ptr<tesseract::ResultIterator> iterator(api.GetIterator());
  if (!iterator || iterator->Empty(tesseract::RIL_SYMBOL)) return lines;

  std::string text;
  std::vector<RecognizedCharacter> characters;
  // Closes the line gathered so far. A line in which no symbol got a usable box is dropped, and a
  // space left behind by a word without text is trimmed.
  auto finishLine = [&] {
    while (!text.empty() && text.back() == ' ') text.pop_back();
    if (!characters.empty()) {
      TextObservation observation;
      observation.candidates.emplace_back(std::move(text), std::move(characters));
      lines.push_back(std::move(observation));
    }
    text.clear();
    characters.clear();
  };

  int lineHeight = 0;
  int previousRight = -1;
  do {
    if (iterator->IsAtBeginningOf(tesseract::RIL_TEXTLINE)) {
      finishLine();
      int l = 0, t = 0, r = 0, b = 0;
      lineHeight = iterator->BoundingBox(tesseract::RIL_TEXTLINE, &l, &t, &r, &b) ? b - t : 0;
      // No symbol has been placed on this line yet, so there is no gap to measure.
      previousRight = -1;
    } else if (iterator->IsAtBeginningOf(tesseract::RIL_WORD) && !text.empty()) {
      // The recogniser sometimes splits a word where there is no space at all ("name. domain"
      // for "name.domain"); a gap narrower than an eighth of the line's height is no space.
      int l = 0, t = 0, r = 0, b = 0;
      bool tight = previousRight >= 0 && lineHeight > 0 &&
                   iterator->BoundingBox(tesseract::RIL_SYMBOL, &l, &t, &r, &b) &&
                   (l - previousRight) * kSpaceGapDivisor < lineHeight;
      if (!tight) text += ' ';
    }
    CharArray symbol(iterator->GetUTF8Text(tesseract::RIL_SYMBOL));
    // In a do-while loop, continue goes to the condition, so the iterator still advances.
    if (!symbol.text || !*symbol.text) continue;
    int left = 0, top = 0, right = 0, bottom = 0;
    // Character ranges are byte offsets into the UTF-8 text: an "é" after three ASCII letters gets
    // [3, 5).
    std::size_t begin = text.size();
    text += symbol.text;
    // Without a box the symbol stays in the text but gets no character entry.
    if (!iterator->BoundingBox(tesseract::RIL_SYMBOL, &left, &top, &right, &bottom)) continue;
    previousRight = right;
    top += bandTop;
    bottom += bandTop;
    // The vertical origin is the bottom edge. In an image 1000 high, a symbol in rows 600 to 620
    // gets y = (1000 - 620) / 1000 = 0.38 and height 0.02.
    TextRect box{double(left) / imageWidth, double(imageHeight - bottom) / imageHeight,
                 double(right - left) / imageWidth, double(bottom - top) / imageHeight};
    if (box.hasPositiveArea()) characters.push_back({begin, text.size(), box});
  } while (iterator->Next(tesseract::RIL_SYMBOL));
  finishLine();
  return lines;
}

}  // namespace

// Store of loaded engines, reused because loading the recognition data is slow. An engine belongs
// to one task between acquire and release; the mutex guards only the idle list, and a new engine
// is loaded outside it so that others need not wait.
struct TesseractTextProvider::Engines {
  explicit Engines(TesseractOptions options) : options(std::move(options)) {}

  const TesseractOptions options;
  std::mutex mutex;
  std::vector<std::unique_ptr<tesseract::TessBaseAPI>> idle;

  // An initialised engine, or none (logged) when the recognition data cannot be loaded.
  std::unique_ptr<tesseract::TessBaseAPI> acquire(std::string* error) {
    {
      std::lock_guard lock(mutex);
      if (!idle.empty()) {
        auto engine = std::move(idle.back());
        idle.pop_back();
        return engine;
      }
    }
    ensureOpenMpThreadLimit();
    auto engine = std::make_unique<tesseract::TessBaseAPI>();
    const char* dataPath = options.dataPath.empty() ? nullptr : options.dataPath.c_str();
    // Tesseract writes its chatter ("Empty page!!", resolution warnings) to debug_file.
    std::vector<std::string> names{"debug_file"};
    std::vector<std::string> values{"/dev/null"};
    if (!options.dictionaries) {
      // Tesseract reads these while it loads its data, so they go to Init; setting them afterwards
      // would come too late.
      for (const char* name : {"load_system_dawg", "load_freq_dawg"}) {
        names.emplace_back(name);
        values.emplace_back("0");
      }
    }
    if (engine->Init(dataPath, options.language.c_str(), tesseract::OEM_LSTM_ONLY, nullptr, 0, &names, &values,
                     false) != 0) {
      *error = "unable to load the text recognition data for \"" + options.language + "\"";
      PLOG_ERROR("{}", *error);
      return nullptr;
    }
    engine->SetPageSegMode(static_cast<tesseract::PageSegMode>(options.pageSegmentationMode));
    engine->SetVariable("tessedit_do_invert", options.tesseractInversionPass ? "1" : "0");
    return engine;
  }

  void release(std::unique_ptr<tesseract::TessBaseAPI> engine) {
    // Drops the image and the results but keeps the loaded data. Done before locking, while the
    // engine is still this task's own.
    engine->Clear();
    std::lock_guard lock(mutex);
    idle.push_back(std::move(engine));
  }
};

namespace {

WorkerPool& recognitionPool() {
  // hardware_concurrency() may return 0 when the count is unknown; the clamp turns that into one
  // thread.
  static WorkerPool pool(GLibMainQueue::shared(), std::clamp(std::thread::hardware_concurrency(), 1u, 4u));
  return pool;
}

// The same count as recognitionPool() uses, so by default there is one band for each of its
// threads.
unsigned poolThreads() { return std::clamp(std::thread::hardware_concurrency(), 1u, 4u); }

}  // namespace

TesseractTextProvider::TesseractTextProvider(TesseractOptions options, WorkerPool* pool)
    : options_(std::move(options)), pool_(pool ? pool : &recognitionPool()), engines_(std::make_shared<Engines>(options_)) {}

TesseractTextProvider::~TesseractTextProvider() = default;

std::shared_ptr<TesseractTextProvider> TesseractTextProvider::shared() {
  static auto provider = std::make_shared<TesseractTextProvider>();
  return provider;
}

void TesseractTextProvider::prewarm() {
  int count = options_.bands > 0 ? options_.bands : int(poolThreads());
  // Fewer engines may result than tasks, since a task that starts after another has finished
  // reuses its engine. A load failure is logged by acquire and otherwise ignored here.
  for (int i = 0; i < count; ++i) {
    pool_->run([engines = engines_] {
      std::string error;
      if (auto engine = engines->acquire(&error)) engines->release(std::move(engine));
    });
  }
}

void TesseractTextProvider::observe(std::shared_ptr<const PixelBuffer> bitmap, TextObservationCompletion completion) {
  observeAtScale(std::move(bitmap), 1.0, std::move(completion));
}

void TesseractTextProvider::observeAtScale(std::shared_ptr<const PixelBuffer> bitmap, double pixelsPerPoint,
                                           TextObservationCompletion completion) {
  if (!bitmap || bitmap->empty()) {
    // Answered at once on the caller's thread, before this function returns.
    completion(TextProcessingError::invalidResults());
    return;
  }
  // State shared by the tasks of one request. The grey image and the cuts are complete before a
  // band is queued and only read after that, and each band writes only its own slot of bandLines,
  // so the mutex is needed for the error alone.
  struct Job {
    std::shared_ptr<const PixelBuffer> bitmap;
    GreyImage grey;
    std::vector<int> cuts;
    std::vector<std::vector<TextObservation>> bandLines;
    std::mutex mutex;
    std::string error;
    std::atomic<int> remaining{0};
    TextObservationCompletion completion;
  };
  auto job = std::make_shared<Job>();
  job->bitmap = std::move(bitmap);
  job->completion = std::move(completion);
  bool halve = options_.halveFromScale > 0 && pixelsPerPoint >= options_.halveFromScale;
  int bands = options_.bands > 0 ? options_.bands : int(poolThreads());

  // Preparing the grey image and the cuts is itself work for a worker.
  pool_->run([job, halve, bands, pool = pool_, engines = engines_]() mutable {
    job->grey = makeGrey(*job->bitmap, halve);
    job->cuts = bandCuts(job->grey, bands);
    int count = int(job->cuts.size()) - 1;
    job->bandLines.resize(count);
    // Set before the first band is queued; a quick band could otherwise count down from a wrong
    // number.
    job->remaining = count;
    for (int band = 0; band < count; ++band) {
      pool->run([job, band, engines]() mutable {
        int top = job->cuts[band];
        int bottom = job->cuts[band + 1];
        GreyImage& grey = job->grey;
        std::string error;
        auto engine = engines->acquire(&error);
        if (engine) {
          const std::uint8_t* data = grey.row(top);
          std::vector<std::uint8_t> inverted;
          if (engines->options.invertDarkBands && hasDarkBackground(grey, top, bottom)) {
            // The inverted rows are a copy, because the grey image is shared with the other bands.
            inverted.assign(grey.row(top), grey.row(top) + std::size_t(bottom - top) * grey.width);
            for (auto& value : inverted) value = std::uint8_t(255 - value);
            data = inverted.data();
          }
          engine->SetImage(data, grey.width, bottom - top, 1, grey.width);
          // Has to follow SetImage, since the resolution belongs to the image that was set.
          engine->SetSourceResolution(96);
          if (engine->Recognize(nullptr) != 0) {
            error = "the recogniser could not read the image";
          } else {
            job->bandLines[band] = readLines(*engine, top, grey.width, grey.height);
          }
          engines->release(std::move(engine));
        }
        if (!error.empty()) {
          std::lock_guard lock(job->mutex);
          // The first error is kept. One failed band fails the whole request, even when others
          // found text.
          if (job->error.empty()) job->error = error;
        }
        // The caller may drop the provider as soon as it has its answer: let go of the engines
        // first so they are freed with the provider, not later on this thread.
        engines.reset();
        // The atomic countdown lets exactly one band see zero. By then the others have written
        // their lines and errors, so both can be read without the lock.
        if (--job->remaining == 0) {
          if (!job->error.empty()) {
            job->completion(TextProcessingError::recognitionFailed(job->error));
            return;
          }
          std::vector<TextObservation> lines;
          // Joined in band order, whatever order the bands finished in, so the lines run down the
          // page.
          for (auto& band : job->bandLines) std::move(band.begin(), band.end(), std::back_inserter(lines));
          job->completion(std::move(lines));
        }
      });
    }
    // This task's own share must go too, or it could outlive the last band's answer.
    engines.reset();
  });
}

}  // namespace pictova
