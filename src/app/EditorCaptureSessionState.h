#pragma once

#include <optional>
#include <set>

#include "foundation/Uuid.h"

namespace pictova {

// The captures in progress as the editor window provider sees them.
struct EditorCaptureSessionState {
  // The capture whose selection overlay is on screen.
  std::optional<Uuid> activeOverlayID;
  // Captures whose editor has been neither shown nor given up yet.
  std::set<Uuid> sessionIDs;
};

// How often a failed prewarm is tried again before prewarming stops for good.
struct EditorPrewarmRetryPolicy {
  int consecutiveFailures = 0;
  int maximumAttempts = 3;
};

}  // namespace pictova
