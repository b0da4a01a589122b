#include "text/tesseract/BandedRecognition.h"

#include <tesseract/baseapi.h>

#include <algorithm>
#include <atomic>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

#include "text/tesseract/BandReader.h"
#include "text/tesseract/GreyImage.h"
#include "text/tesseract/RecognitionWorkers.h"
#include "text/tesseract/TesseractEnginePool.h"

namespace pictova {

namespace {

struct Job {
  std::shared_ptr<const PixelBuffer> bitmap;
  GreyImage grey;
  std::vector<int> cuts;
  std::vector<std::vector<TextObservation>> bandLines;
  TesseractOptions options;  // the pool's, with the second look's enlargement for this bitmap
  std::mutex mutex;
  std::string error;
  std::atomic<int> remaining{0};
  TextObservationCompletion completion;
  // Told when the recognition has answered, if it is still there.
  std::weak_ptr<TesseractEnginePool> engines;
};

void recognitionEnded(const Job& job) {
  if (auto engines = job.engines.lock()) engines->endRecognition();
}

// Reads one band; the last band to finish answers.
void readOneBand(const std::shared_ptr<Job>& job, int band, std::shared_ptr<TesseractEnginePool> engines) {
  int top = job->cuts[band];
  int bottom = job->cuts[band + 1];
  std::string error;
  if (auto engine = engines->acquire(&error)) {
    if (auto lines = readBand(*engine, job->grey, top, bottom, job->options)) {
      job->bandLines[band] = std::move(*lines);
    } else {
      error = "the recogniser could not read the image";
    }
    engines->release(std::move(engine));
  }
  if (!error.empty()) {
    std::lock_guard lock(job->mutex);
    if (job->error.empty()) job->error = error;
  }
  // The caller may drop the provider as soon as it has its answer: let go of the engines first
  // so they are freed with the provider, not later on this thread.
  engines.reset();
  if (--job->remaining == 0) {
    if (!job->error.empty()) {
      job->completion(TextProcessingError::recognitionFailed(job->error));
    } else {
      std::vector<TextObservation> lines;
      for (auto& bandLines : job->bandLines) std::move(bandLines.begin(), bandLines.end(), std::back_inserter(lines));
      job->completion(std::move(lines));
    }
    recognitionEnded(*job);
  }
}

}  // namespace

void recogniseInBands(std::shared_ptr<RecognitionWorkers> workers, std::shared_ptr<TesseractEnginePool> engines,
                      std::shared_ptr<const PixelBuffer> bitmap, bool halve, double pixelsPerPoint, int bands,
                      TextObservationCompletion completion) {
  auto job = std::make_shared<Job>();
  job->options = engines->options();
  // A HiDPI capture read at full size already has the pixels the second look would enlarge to:
  // enlarged twice more, its letters come out so large that narrow ones are lost ("billng").
  const double readAt = halve ? pixelsPerPoint / 2 : pixelsPerPoint;
  if (readAt > 1) job->options.secondLookScale = std::max(1.0, job->options.secondLookScale / readAt);
  job->bitmap = std::move(bitmap);
  job->completion = std::move(completion);
  job->engines = engines;
  engines->beginRecognition();
  // Preparing the grey image and the cuts is itself work for a worker.
  RecognitionWorkers& runner = *workers;
  runner.run([job, halve, bands, workers = std::move(workers), engines = std::move(engines)]() mutable {
    job->grey = GreyImage::of(*job->bitmap, halve);
    if (engines->options().upscale > 1.0) job->grey = job->grey.resampled(engines->options().upscale);
    job->cuts = job->grey.bandCuts(bands);
    int count = int(job->cuts.size()) - 1;
    job->bandLines.resize(count);
    job->remaining = count;
    // A band that throws (out of memory, say) counts as a band that failed.
    auto bandFailed = [job](const std::string& what) {
      {
        std::lock_guard lock(job->mutex);
        if (job->error.empty()) job->error = what;
      }
      if (--job->remaining == 0) {
        job->completion(TextProcessingError::recognitionFailed(job->error));
        recognitionEnded(*job);
      }
    };
    for (int band = 0; band < count; ++band) {
      workers->run([job, band, engines]() mutable { readOneBand(job, band, std::move(engines)); }, bandFailed);
    }
    engines.reset();
  }, [job](const std::string& what) {
    // Before the bands were handed out nobody else will answer.
    if (job->remaining == 0) {
      job->completion(TextProcessingError::recognitionFailed(what));
      recognitionEnded(*job);
    }
  });
}

}  // namespace pictova
