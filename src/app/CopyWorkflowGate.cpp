/*
 * Gives each workflow a fresh id, so a late or repeated end cannot release a newer one.
 */
#include "app/CopyWorkflowGate.h"

namespace pictova {

std::optional<Uuid> CopyWorkflowGate::begin() {
  if (activeID_) return std::nullopt;
  activeID_ = Uuid::generate();
  return activeID_;
}

void CopyWorkflowGate::end(const Uuid& id) {
  if (activeID_ && *activeID_ == id) activeID_.reset();
}

}  // namespace pictova
