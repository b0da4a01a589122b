#pragma once

#include "foundation/Uuid.h"

namespace pictova::fuzzing {

// The capture generation the editor fuzz targets load, so that seeds can name it.
inline const Uuid& fuzzGeneration() {
  static const Uuid generation = *Uuid::parse("0F1E2D3C-4B5A-4968-8776-A5B4C3D2E1F0");
  return generation;
}

// Stops the run: an input broke a rule the code promises.
[[noreturn]] inline void brokenPromise() { __builtin_trap(); }

}  // namespace pictova::fuzzing
