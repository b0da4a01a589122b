#pragma once

#include <memory>

#include "capture/CapturePlatform.h"
#include "capture/ScreenCaptureService.h"
#include "capture/x11/GtkSelectionOverlayFactory.h"
#include "capture/x11/X11CaptureBackend.h"
#include "capture/x11/X11ScreenAccess.h"

namespace pictova::x11 {

// The X11 parts a ScreenCaptureService runs on, built together. Main thread, after GTK is
// initialised. The permissions presenter (may be null) comes from the program.
class X11CapturePlatform final : public CapturePlatform {
 public:
  explicit X11CapturePlatform(WorkerPool& workers, PermissionsPresenter* permissions = nullptr);

  X11ScreenAccess& access() override { return access_; }
  std::optional<std::string> accessProblem() const override;
  GtkSelectionOverlayFactory& overlays() { return overlays_; }
  X11CaptureBackend& backend() { return backend_; }

  // A service over these parts with the given queue and notifier.
  std::unique_ptr<ScreenCaptureService> makeService(MainQueue& queue, UserNotifier& notifier) override;

 private:
  X11ScreenAccess access_;
  GtkSelectionOverlayFactory overlays_;
  X11CaptureBackend backend_;
};

}  // namespace pictova::x11
