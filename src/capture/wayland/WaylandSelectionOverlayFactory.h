#pragma once

#include <memory>
#include <string>

#include "capture/SelectionOverlay.h"
#include "capture/wayland/WaylandScreenSource.h"

namespace pictova {

// Overlay windows for a Wayland session. The screens always come with still copies of their
// pixels, taken before any overlay shows: a Wayland client cannot read the screen under its own
// window later, and the copy is what the user sees while choosing. Each overlay is a layer-shell
// surface of the overlay layer where the compositor offers the protocol, a full-screen window
// elsewhere. Main thread, with GDK on Wayland.
class WaylandSelectionOverlayFactory final : public SelectionOverlayFactory {
 public:
  explicit WaylandSelectionOverlayFactory(WaylandScreenSource& source) : source_(source) {}

  std::vector<CaptureScreen> snapshotScreens() override;
  std::unique_ptr<SelectionOverlayWindow> createOverlay(const CaptureScreen& screen,
                                                        SelectionOverlayContent& content) override;
  // A Wayland client only learns where the pointer is once it is over one of its surfaces.
  std::optional<Point> pointerLocation() override { return std::nullopt; }

  // Why the last snapshot had no screens; empty after one that worked.
  const std::string& lastError() const { return lastError_; }

 private:
  WaylandScreenSource& source_;
  std::string lastError_;
};

}  // namespace pictova
