#pragma once

#include <memory>

#include "text/TesseractOptions.h"
#include "text/TextObservationProvider.h"

namespace pictova {

class MainQueue;
class RecognitionWorkers;
class TesseractEnginePool;

// The default text recogniser: Tesseract 5 (LSTM engine) through its C++ API. Observations are
// the text lines in reading order, top band first; each has one candidate whose characters carry
// their own boxes. Recognition runs on the provider's own worker threads; one engine is
// kept initialised between calls, and more load while a recognition reads bands in parallel. Destroying the provider waits for the recognitions under way; keep
// one for the program rather than one per request. The main queue must outlive the provider.
class TesseractTextProvider final : public TextObservationProvider {
 public:
  explicit TesseractTextProvider(MainQueue& mainQueue, TesseractOptions options = {});
  ~TesseractTextProvider() override;
  TesseractTextProvider(const TesseractTextProvider&) = delete;
  TesseractTextProvider& operator=(const TesseractTextProvider&) = delete;

  void observe(std::shared_ptr<const PixelBuffer> bitmap, TextObservationCompletion completion) override;
  void observeAtScale(std::shared_ptr<const PixelBuffer> bitmap, double pixelsPerPoint,
                      TextObservationCompletion completion) override;

  // Loads the engine kept while idle in the background so that the first recognition does not
  // pay for it.
  void prewarm();
  // Loads an engine for each worker thread in the background.
  void prepare() override;
  // Frees the engines beyond the one kept while idle, unless a recognition is under way. Done
  // when an editor closes rather than after each recognition: ending engines while the editor
  // exports slowed the export.
  void relax() override;

  const TesseractOptions& options() const { return options_; }

 private:
  void loadEngines(std::size_t wanted);

  TesseractOptions options_;
  std::shared_ptr<TesseractEnginePool> engines_;
  std::shared_ptr<RecognitionWorkers> workers_;
};

}  // namespace pictova
