#pragma once

#include <functional>
#include <memory>

#include "foundation/EditorPerformanceTrace.h"
#include "foundation/Uuid.h"

namespace pictova {

// What travels with one capture through the overlays and the backends.
struct CaptureContext {
  Uuid id;
  std::shared_ptr<EditorPerformanceTrace> trace;
  // True while this capture is still the active one; safe to call from any thread. Backends ask
  // it before grabbing and drop their work once it turns false.
  std::function<bool()> isActive;
};

}  // namespace pictova
