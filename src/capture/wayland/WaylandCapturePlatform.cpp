/*
 * Ties the screen source, window lister, access check, overlays and backend together and builds
 * capture services on them. The overlays and the backend are set up from the source and the lister
 * held here, so those two members must stay declared before them. The source must not be null,
 * while the lister may be.
 */
#include "capture/wayland/WaylandCapturePlatform.h"

#include "capture/ScreenCaptureService.h"

namespace pictova {

WaylandCapturePlatform::WaylandCapturePlatform(WorkerPool& workers, std::unique_ptr<WaylandScreenSource> source,
                                               WaylandScreenAccess::Probe probe,
                                               std::unique_ptr<WaylandWindowLister> windows,
                                               PermissionsPresenter* permissions)
    : source_(std::move(source)),
      windows_(std::move(windows)),
      access_(std::move(probe), permissions),
      overlays_(*source_),
      backend_(workers, windows_.get()) {}

std::optional<std::string> WaylandCapturePlatform::accessProblem() const {
  // Reports the last check without running a new one, so before the first check there is no
  // problem to tell.
  if (!access_.lastProblem()) return std::nullopt;
  return waylandPermissionsText(*access_.lastProblem());
}

std::unique_ptr<ScreenCaptureService> WaylandCapturePlatform::makeService(MainQueue& queue, UserNotifier& notifier) {
  return std::make_unique<ScreenCaptureService>(queue, access_, overlays_, backend_, notifier);
}

}  // namespace pictova
