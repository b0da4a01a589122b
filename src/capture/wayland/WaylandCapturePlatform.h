#pragma once

#include <memory>

#include "capture/CapturePlatform.h"
#include "capture/wayland/WaylandCaptureBackend.h"
#include "capture/wayland/WaylandScreenAccess.h"
#include "capture/wayland/WaylandScreenSource.h"
#include "capture/wayland/WaylandSelectionOverlayFactory.h"
#include "capture/wayland/WaylandWindowLister.h"

namespace pictova {

class WorkerPool;

// The Wayland parts a ScreenCaptureService runs on: a source of screen copies (the compositor's
// or the portal's), the overlay windows over them, and a window lister where the compositor has
// one (null elsewhere: window selection is then not offered). Main thread, with GDK on Wayland.
class WaylandCapturePlatform final : public CapturePlatform {
 public:
  WaylandCapturePlatform(WorkerPool& workers, std::unique_ptr<WaylandScreenSource> source,
                         WaylandScreenAccess::Probe probe, std::unique_ptr<WaylandWindowLister> windows,
                         PermissionsPresenter* permissions = nullptr);

  ScreenAccess& access() override { return access_; }
  std::optional<std::string> accessProblem() const override;
  std::unique_ptr<ScreenCaptureService> makeService(MainQueue& queue, UserNotifier& notifier) override;

 private:
  std::unique_ptr<WaylandScreenSource> source_;
  std::unique_ptr<WaylandWindowLister> windows_;
  WaylandScreenAccess access_;
  WaylandSelectionOverlayFactory overlays_;
  WaylandCaptureBackend backend_;
};

}  // namespace pictova
