#pragma once

#include <memory>

#include "image/PixelBuffer.h"
#include "text/TextObservationProvider.h"

namespace pictova {

class RecognitionWorkers;
class TesseractEnginePool;

// One recognition of a bitmap of pixelsPerPoint pixels a point, fanned out over the workers: the
// grey image is made (at half size when halve is set) and cut into up to `bands` bands on one
// worker; each band is then read with an engine of the pool on whichever worker comes free. The completion runs once, on the worker
// that read the last band, with the lines of every band, top band first, or with the first error.
void recogniseInBands(std::shared_ptr<RecognitionWorkers> workers, std::shared_ptr<TesseractEnginePool> engines,
                      std::shared_ptr<const PixelBuffer> bitmap, bool halve, double pixelsPerPoint, int bands,
                      TextObservationCompletion completion);

}  // namespace pictova
