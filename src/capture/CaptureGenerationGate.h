#pragma once

#include <mutex>
#include <optional>

#include "foundation/Uuid.h"

namespace pictova {

// Admits one capture at a time. Its operations are atomic with respect to each other, so a
// backend thread may ask isActive while the main thread ends the capture.
class CaptureGenerationGate {
 public:
  // Makes id the active capture when none is active.
  bool begin(const Uuid& id);
  bool isActive(const Uuid& id) const;
  // Ends the capture when id is the active one; true only for the call that ended it.
  bool end(const Uuid& id);
  std::optional<Uuid> activeID() const;

 private:
  mutable std::mutex lock_;
  std::optional<Uuid> activeID_;
};

}  // namespace pictova
