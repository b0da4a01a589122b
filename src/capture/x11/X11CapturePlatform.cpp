/*
 * Joins screen access, overlays and capture backend into the service that runs on them, and words
 * the access problem for the user.
 */
#include "capture/x11/X11CapturePlatform.h"

namespace pictova::x11 {

X11CapturePlatform::X11CapturePlatform(WorkerPool& workers, PermissionsPresenter* permissions)
    : access_(permissions), backend_(workers) {}

std::optional<std::string> X11CapturePlatform::accessProblem() const {
  // Goes by the last stored check and does not probe the X server anew.
  if (access_.lastCheck().granted) return std::nullopt;
  return permissionsText(access_.lastCheck());
}

std::unique_ptr<ScreenCaptureService> X11CapturePlatform::makeService(MainQueue& queue, UserNotifier& notifier) {
  return std::make_unique<ScreenCaptureService>(queue, access_, overlays_, backend_, notifier);
}

}  // namespace pictova::x11
