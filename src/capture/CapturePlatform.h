#pragma once

#include <memory>
#include <optional>
#include <string>

namespace pictova {

class MainQueue;
class ScreenAccess;
class ScreenCaptureService;
class UserNotifier;

// The parts a ScreenCaptureService runs on for one kind of session (X11, a wlroots compositor,
// the desktop portal), built together. Main thread, after GTK is initialised.
class CapturePlatform {
 public:
  virtual ~CapturePlatform() = default;
  virtual ScreenAccess& access() = 0;
  // The permissions window's text for the last failed access check; none while access is granted.
  virtual std::optional<std::string> accessProblem() const = 0;
  // A service over these parts with the given queue and notifier.
  virtual std::unique_ptr<ScreenCaptureService> makeService(MainQueue& queue, UserNotifier& notifier) = 0;
};

}  // namespace pictova
