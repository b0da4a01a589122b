/*
 * Ends a bezel's life in order: fade out, removal from the live set, then the after-hide closure.
 * If the window is already gone, nothing runs, not even that closure.
 */
#include "ui/BezelDelegateImpl.h"

#include <utility>

#include "ui/BezelWindow.h"
#include "ui/LiveBezels.h"

namespace pictova {

BezelDelegateImpl::BezelDelegateImpl(std::weak_ptr<BezelWindow> bezelWindow, LiveBezels& liveBezels,
                                     std::function<void()> afterHideCallback)
    : bezelWindow_(std::move(bezelWindow)), liveBezels_(liveBezels), afterHideCallback_(std::move(afterHideCallback)) {}

void BezelDelegateImpl::timeToLiveEnded() {
  auto window = bezelWindow_.lock();
  if (!shouldFadeOut_ || !window) return;
  // Cleared before the fade starts, so a call made from within fadeOut returns early.
  shouldFadeOut_ = false;
  // The closure belongs to the fade now: it runs once the window is hidden.
  window->fadeOut(window->parameters().fadeOutAnimationDuration,
                  [live = &liveBezels_, weakWindow = bezelWindow_, afterHide = std::move(afterHideCallback_)] {
                    // The closure captures no delegate, but the live set must outlast the fade.
                    if (auto hidden = weakWindow.lock()) {
                      live->remove(hidden.get());
                    }
                    if (afterHide) afterHide();
                  });
}

}  // namespace pictova
