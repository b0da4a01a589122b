#include "text/TesseractTextProvider.h"

#include <tesseract/baseapi.h>

#include <algorithm>
#include <string>
#include <thread>

#include "text/tesseract/BandedRecognition.h"
#include "text/tesseract/RecognitionWorkers.h"
#include "text/tesseract/TesseractEnginePool.h"

namespace pictova {

namespace {

// One engine per thread is all that can run at once.
unsigned recognitionThreads() { return std::clamp(std::thread::hardware_concurrency(), 1u, 4u); }

}  // namespace

TesseractTextProvider::TesseractTextProvider(MainQueue& mainQueue, TesseractOptions options)
    : options_(std::move(options)),
      engines_(std::make_shared<TesseractEnginePool>(options_)),
      workers_(std::make_shared<RecognitionWorkers>(mainQueue, recognitionThreads())) {}

TesseractTextProvider::~TesseractTextProvider() = default;

void TesseractTextProvider::prewarm() { loadEngines(TesseractEnginePool::IDLE_ENGINES); }

void TesseractTextProvider::prepare() { loadEngines(workers_->threads()); }

void TesseractTextProvider::relax() {
  workers_->run([engines = engines_] { engines->freeSpareEngines(); });
}

void TesseractTextProvider::loadEngines(std::size_t wanted) {
  int count = int(std::min<std::size_t>(workers_->threads(), wanted));
  if (options_.bands > 0) count = std::min(count, options_.bands);
  // Those already loaded count; the rest load side by side, one per thread.
  count -= int(std::min<std::size_t>(engines_->idleCount(), static_cast<std::size_t>(count)));
  for (int i = 0; i < count; ++i) {
    workers_->run([engines = engines_] {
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
    completion(TextProcessingError::invalidResults());
    return;
  }
  bool halve = options_.halveFromScale > 0 && pixelsPerPoint >= options_.halveFromScale;
  // Three bands per thread: a window's text is rarely spread evenly, and bands handed out as
  // threads come free keep every thread busy to the end.
  int bands = options_.bands > 0 ? options_.bands : 3 * int(workers_->threads());
  recogniseInBands(workers_, engines_, std::move(bitmap), halve, pixelsPerPoint, bands, std::move(completion));
}

}  // namespace pictova
