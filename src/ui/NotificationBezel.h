#pragma once

#include <functional>
#include <memory>
#include <string>

#include "ui/BezelDelegateImpl.h"
#include "ui/BezelParameters.h"

namespace pictova {

class LiveBezels;
class MainQueue;

// Shows bezels: a dark translucent rounded square near the bottom middle of the primary monitor
// with an icon and a short message, which fades in, stays for its time to live and fades out.
// Several may be up at once, each on its own timer. Main thread only.
class NotificationBezel {
 public:
  // `queue` runs the bezels' timers and must outlive them (the program's main queue does).
  explicit NotificationBezel(MainQueue& queue);
  NotificationBezel(MainQueue& queue, LiveBezels& liveBezels);

  // Shows a bezel; `afterHide` runs once it has faded out. The returned delegate hides it early.
  std::shared_ptr<BezelDelegateImpl> show(BezelParameters parameters, std::function<void()> afterHide);
  // The common way: the standard look, 2 seconds, with the program's icon of that name ("check",
  // "processing", "no-image", "compress-solid").
  std::shared_ptr<BezelDelegateImpl> showBezel(const std::string& message, const std::string& imageName);

 private:
  MainQueue& queue_;
  LiveBezels& liveBezels_;
};

}  // namespace pictova
