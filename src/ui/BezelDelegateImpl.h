#pragma once

#include <functional>
#include <memory>

#include "ui/BezelDelegate.h"

namespace pictova {

class BezelWindow;
class LiveBezels;

// Hides a bezel when its time to live ends (or earlier, when its owner calls timeToLiveEnded):
// fades it out, lets the set of live bezels release it, then runs the after-hide closure. Only
// the first call does anything.
class BezelDelegateImpl final : public BezelDelegate {
 public:
  BezelDelegateImpl(std::weak_ptr<BezelWindow> bezelWindow, LiveBezels& liveBezels,
                    std::function<void()> afterHideCallback);

  void timeToLiveEnded() override;

  bool shouldFadeOut() const { return shouldFadeOut_; }
  std::weak_ptr<BezelWindow> bezelWindow() const { return bezelWindow_; }

 private:
  bool shouldFadeOut_ = true;
  std::weak_ptr<BezelWindow> bezelWindow_;
  LiveBezels& liveBezels_;
  std::function<void()> afterHideCallback_;
};

}  // namespace pictova
