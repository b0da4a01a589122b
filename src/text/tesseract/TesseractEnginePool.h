#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "text/TesseractOptions.h"

namespace tesseract {
class TessBaseAPI;
}

namespace pictova {

// Initialised Tesseract engines kept between recognitions: loading the recognition data takes
// longer than reading a screen of text. One engine reads one band at a time; the pool grows to as
// many engines as bands are read at once. Asked to while no recognition is under way, it keeps
// `idleEngines` of them (about 10 MB each) and frees the others. Thread-safe.
class TesseractEnginePool {
 public:
  static constexpr std::size_t IDLE_ENGINES = 1;

  explicit TesseractEnginePool(TesseractOptions options, std::size_t idleEngines = IDLE_ENGINES);
  ~TesseractEnginePool();
  TesseractEnginePool(const TesseractEnginePool&) = delete;
  TesseractEnginePool& operator=(const TesseractEnginePool&) = delete;

  const TesseractOptions& options() const { return options_; }

  // An idle engine, or a new one; none when the recognition data cannot be loaded (logged, and
  // said in error).
  std::unique_ptr<tesseract::TessBaseAPI> acquire(std::string* error);
  // Hands an engine back for the next band, its last image cleared.
  void release(std::unique_ptr<tesseract::TessBaseAPI> engine);

  // A recognition starts or has ended.
  void beginRecognition();
  void endRecognition();
  // Frees the idle engines beyond idleEngines, unless a recognition is under way.
  void freeSpareEngines();
  std::size_t idleCount();

 private:
  const TesseractOptions options_;
  const std::size_t idleEngines_;
  std::mutex mutex_;
  std::vector<std::unique_ptr<tesseract::TessBaseAPI>> idle_;
  int recognitions_ = 0;
};

}  // namespace pictova
