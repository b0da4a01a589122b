#pragma once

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
// many engines as bands are read at once. Thread-safe.
class TesseractEnginePool {
 public:
  explicit TesseractEnginePool(TesseractOptions options);
  ~TesseractEnginePool();
  TesseractEnginePool(const TesseractEnginePool&) = delete;
  TesseractEnginePool& operator=(const TesseractEnginePool&) = delete;

  const TesseractOptions& options() const { return options_; }

  // An idle engine, or a new one; none when the recognition data cannot be loaded (logged, and
  // said in error).
  std::unique_ptr<tesseract::TessBaseAPI> acquire(std::string* error);
  // Hands an engine back for the next band, its last image cleared.
  void release(std::unique_ptr<tesseract::TessBaseAPI> engine);

 private:
  const TesseractOptions options_;
  std::mutex mutex_;
  std::vector<std::unique_ptr<tesseract::TessBaseAPI>> idle_;
};

}  // namespace pictova
