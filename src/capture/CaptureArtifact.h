#pragma once

#include <filesystem>
#include <memory>

#include "capture/CaptureGeometry.h"
#include "foundation/EditorPerformanceTrace.h"
#include "foundation/Uuid.h"

namespace pictova {

// What the caller of a capture receives; it owns the file from then on.
struct CaptureArtifact {
  Uuid id;
  std::filesystem::path fileURL;
  int pixelWidth = 0;
  int pixelHeight = 0;
  double scale = 1.0;
  // What was captured, in display space (points, origin at the primary monitor's top-left).
  Rect rectInDisplaySpace;
  std::shared_ptr<EditorPerformanceTrace> trace;
};

}  // namespace pictova
