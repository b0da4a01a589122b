/*
 * Puts a selection overlay on each screen and turns the first report from them into one delayed
 * answer. begin pairs views with windows, shows them and gives the views a callback into finish,
 * which leads to deliver; that closes the overlays and posts the completion to the main queue.
 * completion_ also marks that an answer is still owed: deliver and cancel clear it, and finish
 * drops reports that come later.
 */
#include "capture/RegionSelectionCoordinator.h"

#include "foundation/Log.h"

namespace pictova {

RegionSelectionCoordinator::RegionSelectionCoordinator(MainQueue& queue, SelectionOverlayFactory& factory,
                                                       std::vector<CaptureScreen> screens)
    : queue_(queue), factory_(factory), screens_(std::move(screens)) {}

RegionSelectionCoordinator::~RegionSelectionCoordinator() {
  // Comes first so that a report set off by closing the overlays cannot reach this object during
  // destruction.
  guard_.invalidate();
  closeOverlays();
}

void RegionSelectionCoordinator::begin(std::function<void()> overlayPresented, std::function<void()> selectionEnded,
                                       std::function<void(RegionSelectionResult)> completion) {
  completion_ = std::move(completion);
  selectionEnded_ = std::move(selectionEnded);
  if (screens_.empty()) {
    PLOG_WARNING("no screens to show the region overlay on");
    deliver(RegionSelectionResult::cancelled());
    return;
  }
  isActive_ = true;

  std::vector<std::unique_ptr<RegionSelectionView>> views;
  std::vector<std::unique_ptr<SelectionOverlayWindow>> windows;
  for (const auto& screen : screens_) {
    auto view = std::make_unique<RegionSelectionView>(
        screen, guard_.wrap([this](RegionSelectionResult result) { finish(std::move(result)); }));
    auto window = factory_.createOverlay(screen, *view);
    // A screen without an overlay is skipped with its view, and the selection goes on with the
    // rest.
    if (!window) continue;
    // The view holds a bare pointer to its window, so it must not ask for a redraw once the window
    // is gone.
    view->setNeedsDisplayHandler([w = window.get()] { w->setNeedsDisplay(); });
    window->setCursor(OverlayCursor::Crosshair);
    views.push_back(std::move(view));
    windows.push_back(std::move(window));
  }
  views_ = std::move(views);
  windows_ = std::move(windows);
  if (windows_.empty()) {
    PLOG_ERROR("unable to create the region overlay windows");
    closeOverlays();
    deliver(RegionSelectionResult::cancelled());
    return;
  }
  for (auto& window : windows_) window->orderFront();
  windows_.back()->makeKey();
  if (overlayPresented) overlayPresented();
  for (auto& window : windows_) window->fadeIn(OVERLAY_FADE_IN_SECONDS);
}

void RegionSelectionCoordinator::cancel() {
  completion_ = nullptr;
  // After deliver the completion lives in the timer's callback, so clearing completion_ alone
  // would not stop it.
  deliveryTimer_.cancel();
  closeOverlays();
}

void RegionSelectionCoordinator::finish(RegionSelectionResult result) {
  if (!completion_) return;  // a late report after the result went out
  if (result.kind == RegionSelectionResult::Kind::Selected && selectionEnded_) selectionEnded_();
  deliver(std::move(result));
}

void RegionSelectionCoordinator::deliver(RegionSelectionResult result) {
  closeOverlays();
  auto completion = std::move(completion_);
  // A moved-from std::function has an unspecified value, so it is emptied explicitly for the test
  // in finish.
  completion_ = nullptr;
  if (!completion) return;
  deliveryTimer_ = queue_.postAfter(OVERLAY_CLOSE_DELAY_SECONDS,
                                    [completion = std::move(completion), result = std::move(result)]() mutable {
                                      // The owner may destroy this coordinator inside the call.
                                      completion(std::move(result));
                                    });
}

void RegionSelectionCoordinator::closeOverlays() {
  isActive_ = false;
  retired_.retire(windows_, views_, queue_);
}

}  // namespace pictova
