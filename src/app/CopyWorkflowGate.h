#pragma once

#include <optional>

#include "foundation/Uuid.h"

namespace pictova {

// Lets one copy workflow run at a time. Main thread only.
class CopyWorkflowGate {
 public:
  // A new workflow id, or nothing while another workflow is active.
  std::optional<Uuid> begin();
  // Releases the gate when id is the active workflow; any other id changes nothing.
  void end(const Uuid& id);

  const std::optional<Uuid>& activeID() const { return activeID_; }

 private:
  std::optional<Uuid> activeID_;
};

}  // namespace pictova
