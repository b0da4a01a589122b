/*
 * Keeps the active capture's ID behind a mutex, so the check and the change in begin and end are
 * one step.
 */
#include "capture/CaptureGenerationGate.h"

namespace pictova {

bool CaptureGenerationGate::begin(const Uuid& id) {
  std::lock_guard lock(lock_);
  if (activeID_) return false;
  activeID_ = id;
  return true;
}

bool CaptureGenerationGate::isActive(const Uuid& id) const {
  std::lock_guard lock(lock_);
  return activeID_ == id;
}

bool CaptureGenerationGate::end(const Uuid& id) {
  std::lock_guard lock(lock_);
  // A late end for an older capture leaves the current one running.
  if (activeID_ != id) return false;
  activeID_.reset();
  return true;
}

std::optional<Uuid> CaptureGenerationGate::activeID() const {
  std::lock_guard lock(lock_);
  return activeID_;
}

}  // namespace pictova
