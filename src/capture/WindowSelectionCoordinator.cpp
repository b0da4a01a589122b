/*
 * Runs one pick of a window across several screens. begin builds a view and an overlay window per
 * screen, the views report hover, click and Escape back here, and deliver closes the overlays and
 * posts the result to the main queue. views_ and windows_ are parallel: index i in both belongs to
 * the same screen. A non-empty completion_ means that a result is still owed.
 */
#include "capture/WindowSelectionCoordinator.h"

#include "capture/RegionSelectionCoordinator.h"
#include "foundation/Log.h"

namespace pictova {

WindowSelectionCoordinator::WindowSelectionCoordinator(MainQueue& queue, SelectionOverlayFactory& factory,
                                                       std::vector<CaptureScreen> screens,
                                                       std::vector<SelectableWindow> selectableWindows)
    : queue_(queue),
      factory_(factory),
      screens_(std::move(screens)),
      selectableWindows_(std::move(selectableWindows)) {}

WindowSelectionCoordinator::~WindowSelectionCoordinator() {
  // The callbacks given to the views capture this, so the guard is invalidated before the overlays
  // are closed.
  guard_.invalidate();
  closeOverlays();
}

void WindowSelectionCoordinator::begin(std::function<void()> overlayPresented, std::function<void()> selectionEnded,
                                       std::function<void(std::optional<SelectableWindow>)> completion) {
  completion_ = std::move(completion);
  selectionEnded_ = std::move(selectionEnded);
  isActive_ = true;

  for (const auto& screen : screens_) {
    std::vector<SelectableWindow> onScreen;
    for (const auto& window : selectableWindows_)
      if (window.displayID == screen.displayID) onScreen.push_back(window);
    auto view = std::make_unique<WindowSelectionView>(screen, std::move(onScreen));
    view->onHover = guard_.wrap([this](std::optional<std::uint32_t> id) { updateHover(id); });
    view->onSelect = guard_.wrap([this](const SelectableWindow& window) { select(window); });
    view->onCancel = guard_.wrap([this] { deliver(std::nullopt); });
    auto window = factory_.createOverlay(screen, *view);
    // A screen without an overlay window drops its view too, which keeps views_ and windows_
    // aligned. The selection fails when no screen is left.
    if (!window) continue;
    window->setCursor(OverlayCursor::Camera);
    views_.push_back(std::move(view));
    windows_.push_back(std::move(window));
  }
  if (windows_.empty()) {
    PLOG_ERROR("unable to create the window overlay windows");
    deliver(std::nullopt);
    return;
  }
  for (auto& window : windows_) window->orderFront();
  windows_.back()->makeKey();
  initialHover();
  if (overlayPresented) overlayPresented();
  for (auto& window : windows_) window->fadeIn(OVERLAY_FADE_IN_SECONDS);
}

void WindowSelectionCoordinator::cancel() {
  completion_ = nullptr;
  // After deliver the callback lives in the delayed task and no longer in completion_, so clearing
  // the member alone would not stop it.
  deliveryTimer_.cancel();
  closeOverlays();
}

void WindowSelectionCoordinator::initialHover() {
  const auto pointer = factory_.pointerLocation();
  if (pointer) {
    for (const auto& view : views_) {
      const Rect& frame = view->screen().frame;
      if (!frame.contains(*pointer)) continue;
      // Views work in coordinates of their own screen: a pointer at x 2000 on a screen starting at
      // 1920 is looked up at x 80.
      const auto* window = view->windowAt({pointer->x - frame.x, pointer->y - frame.y});
      updateHover(window ? std::optional<std::uint32_t>(window->windowID) : std::nullopt);
      return;
    }
  }
  updateHover(std::nullopt);
}

void WindowSelectionCoordinator::updateHover(std::optional<std::uint32_t> windowID) {
  if (windowID == hoveredWindowID_) return;
  hoveredWindowID_ = windowID;
  ++hoverRedraws_;
  for (std::size_t i = 0; i < views_.size(); ++i) {
    // Each view gets the ID, whichever screen reported it, so a window that spans two screens is
    // highlighted on both.
    views_[i]->hoveredWindowID = windowID;
    windows_[i]->setNeedsDisplay();
  }
}

void WindowSelectionCoordinator::select(const SelectableWindow& window) {
  if (!completion_) return;
  // Called for a click on a window but not for Escape, and before the overlays close.
  if (selectionEnded_) selectionEnded_();
  deliver(window);
}

void WindowSelectionCoordinator::deliver(std::optional<SelectableWindow> window) {
  closeOverlays();
  auto completion = std::move(completion_);
  // A moved-from std::function has an unspecified state, so it is emptied explicitly for the
  // checks here and in select.
  completion_ = nullptr;
  if (!completion) return;  // a second report (Escape seen twice, say) calls nothing
  deliveryTimer_ = queue_.postAfter(OVERLAY_CLOSE_DELAY_SECONDS,
                                    [completion = std::move(completion), window = std::move(window)]() mutable {
                                      completion(std::move(window));
                                    });
}

void WindowSelectionCoordinator::closeOverlays() {
  isActive_ = false;
  for (auto& view : views_) view->isSelecting = false;
  retired_.retire(windows_, views_, queue_);
}

}  // namespace pictova
