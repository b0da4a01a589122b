/*
 * Carries the outcome of one region selection: the factory functions pair each kind with its
 * payload, so only selected() fills in a selection, and a default-constructed value counts as
 * cancelled.
 */
#pragma once

#include <optional>

#include "capture/CaptureSelection.h"

namespace pictova {

struct RegionSelectionResult {
  enum class Kind { Selected, SwitchToWindow, Cancelled };
  Kind kind = Kind::Cancelled;
  std::optional<CaptureSelection> selection;  // set when selected

  static RegionSelectionResult selected(CaptureSelection s) { return {Kind::Selected, std::move(s)}; }
  static RegionSelectionResult switchToWindow() { return {Kind::SwitchToWindow, std::nullopt}; }
  static RegionSelectionResult cancelled() { return {Kind::Cancelled, std::nullopt}; }
};

}  // namespace pictova
