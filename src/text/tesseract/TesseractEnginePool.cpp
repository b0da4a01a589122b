#include "text/tesseract/TesseractEnginePool.h"

#include <leptonica/allheaders.h>
#include <tesseract/baseapi.h>

#include <iterator>

#include "foundation/Log.h"
#include "text/OpenMpThreadLimit.h"

namespace pictova {

TesseractEnginePool::TesseractEnginePool(TesseractOptions options, std::size_t idleEngines)
    : options_(std::move(options)), idleEngines_(idleEngines) {}

TesseractEnginePool::~TesseractEnginePool() = default;

std::unique_ptr<tesseract::TessBaseAPI> TesseractEnginePool::acquire(std::string* error) {
  {
    std::lock_guard lock(mutex_);
    if (!idle_.empty()) {
      auto engine = std::move(idle_.back());
      idle_.pop_back();
      return engine;
    }
  }
  ensureOpenMpThreadLimit();
  // Leptonica prints its complaints to stderr ("box outside rectangle" while Tesseract lays out
  // a page, which Tesseract copes with); they would only clutter the output of `pictova text`.
  static std::once_flag quiet;
  std::call_once(quiet, [] { setMsgSeverity(L_SEVERITY_NONE); });
  auto engine = std::make_unique<tesseract::TessBaseAPI>();
  const char* dataPath = options_.dataPath.empty() ? nullptr : options_.dataPath.c_str();
  // Tesseract writes its chatter ("Empty page!!", resolution warnings) to debug_file.
  std::vector<std::string> names{"debug_file"};
  std::vector<std::string> values{"/dev/null"};
  if (!options_.dictionaries) {
    for (const char* name : {"load_system_dawg", "load_freq_dawg"}) {
      names.emplace_back(name);
      values.emplace_back("0");
    }
  }
  if (engine->Init(dataPath, options_.language.c_str(), tesseract::OEM_LSTM_ONLY, nullptr, 0, &names, &values,
                   false) != 0) {
    *error = "unable to load the text recognition data for \"" + options_.language + "\"";
    PLOG_ERROR("{}", *error);
    return nullptr;
  }
  engine->SetPageSegMode(static_cast<tesseract::PageSegMode>(options_.pageSegmentationMode));
  engine->SetVariable("tessedit_do_invert", options_.tesseractInversionPass ? "1" : "0");
  engine->SetVariable("paragraph_text_based", "0");
  return engine;
}

void TesseractEnginePool::release(std::unique_ptr<tesseract::TessBaseAPI> engine) {
  engine->Clear();
  std::lock_guard lock(mutex_);
  idle_.push_back(std::move(engine));
}

void TesseractEnginePool::beginRecognition() {
  std::lock_guard lock(mutex_);
  ++recognitions_;
}

void TesseractEnginePool::endRecognition() {
  std::lock_guard lock(mutex_);
  if (recognitions_ > 0) --recognitions_;
}

void TesseractEnginePool::freeSpareEngines() {
  std::vector<std::unique_ptr<tesseract::TessBaseAPI>> spare;
  {
    std::lock_guard lock(mutex_);
    if (recognitions_ > 0 || idle_.size() <= idleEngines_) return;
    // The engines loaded first are kept: their memory settled in the arenas long ago.
    std::move(idle_.begin() + static_cast<std::ptrdiff_t>(idleEngines_), idle_.end(), std::back_inserter(spare));
    idle_.resize(idleEngines_);
  }
  // Freed outside the lock: ending an engine takes a few milliseconds.
  PLOG_DEBUG("text recognition: {} spare engines freed", spare.size());
}

std::size_t TesseractEnginePool::idleCount() {
  std::lock_guard lock(mutex_);
  return idle_.size();
}

}  // namespace pictova
