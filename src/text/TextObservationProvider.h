#pragma once

#include <functional>
#include <memory>
#include <variant>
#include <vector>

#include "foundation/OnceCallback.h"
#include "image/PixelBuffer.h"
#include "text/TextObservation.h"
#include "text/TextProcessingError.h"

namespace pictova {

using TextObservationResult = std::variant<std::vector<TextObservation>, TextProcessingError>;
using TextObservationCompletion = OnceCallback<TextObservationResult>;

// Recognises the text of a bitmap: text lines in reading order. The completion runs exactly once,
// on any thread but never before observe() was entered; recognition itself never runs on the
// main thread (callers call observe() from a worker). Replaceable by another recogniser.
class TextObservationProvider {
 public:
  virtual ~TextObservationProvider() = default;
  virtual void observe(std::shared_ptr<const PixelBuffer> bitmap, TextObservationCompletion completion) = 0;
  // As observe(), knowing the bitmap's pixels per point (2 for a HiDPI capture); a recogniser
  // may use it to read large captures faster.
  virtual void observeAtScale(std::shared_ptr<const PixelBuffer> bitmap, double pixelsPerPoint,
                              TextObservationCompletion completion) {
    (void)pixelsPerPoint;
    observe(std::move(bitmap), std::move(completion));
  }
  // A recognition is likely soon (the user is selecting a capture): a recogniser may load in the
  // background what it keeps unloaded while idle. Main thread.
  virtual void prepare() {}
  // No recognition is expected soon (an editor closed): a recogniser may free what it loaded
  // for one. Main thread.
  virtual void relax() {}
};

// Runs a provider and waits for its answer on the calling thread (a worker, the command line).
TextObservationResult observeAndWait(TextObservationProvider& provider, std::shared_ptr<const PixelBuffer> bitmap,
                                     double pixelsPerPoint = 1);

}  // namespace pictova
