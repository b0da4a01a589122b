#pragma once

#include "capture/SelectionOverlay.h"
#include "capture/x11/X11DisplayHandle.h"

namespace pictova::x11 {

// The screens as GDK knows them (XRandR monitors, with GDK's scale factor) and GTK overlay
// windows on them. Main thread; needs an initialised GTK.
class GtkSelectionOverlayFactory final : public SelectionOverlayFactory {
 public:
  std::vector<CaptureScreen> snapshotScreens() override;
  std::unique_ptr<SelectionOverlayWindow> createOverlay(const CaptureScreen& screen,
                                                        SelectionOverlayContent& content) override;
  std::optional<Point> pointerLocation() override;

  // True when a compositing manager runs, so overlays can be translucent over the live screen.
  static bool composited();

 private:
  DisplayPtr grabDisplay_;  // our own connection for the still copies
  Point primaryOrigin_;     // the primary monitor's top-left in GDK's root coordinates
};

}  // namespace pictova::x11
