/*
 * Turns the appearing and disappearing of windows into policy calls through one counter, so the
 * two notifications have to come in pairs.
 */
#include "app/ManagedViewController.h"

#include "foundation/Log.h"

namespace pictova {

ManagedViewController::ManagedViewController(std::function<bool()> hideWhenNone, PolicySetter setPolicy)
    : hideWhenNone_(std::move(hideWhenNone)), setPolicy_(std::move(setPolicy)) {}

void ManagedViewController::viewWillAppear() {
  ++count_;
  if (setPolicy_) setPolicy_(Policy::regular);
}

void ManagedViewController::viewWillDisappear() {
  // An unpaired disappear leaves the count at 0 instead of below it, and still goes on to the
  // accessory check.
  if (count_ > 0) --count_;
  if (count_ >= 1) {
    if (setPolicy_) setPolicy_(Policy::regular);
  } else if (hideWhenNone_ && hideWhenNone_() && setPolicy_) {
    setPolicy_(Policy::accessory);
  }
}

void ManagedViewController::logPolicy(Policy policy) {
  PLOG_DEBUG("activation policy {} (there is no dock on this desktop)",
             policy == Policy::regular ? "regular" : "accessory");
}

}  // namespace pictova
