/*
 * Turns the pointer and key events of one screen into hover, select and cancel reports, and paints
 * the highlight. Moving the pointer changes nothing in the view itself: it calls onHover, and draw
 * follows hoveredWindowID, which the owner sets. Hit tests run on candidates_, a reduced copy of
 * selectableWindows_ in the same order.
 */
#include "capture/WindowSelectionView.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace pictova {
namespace {

// The radius is limited to half the shorter side, so a frame of 100 by 8 gets 4 instead of 6.
// cairo_arc joins each corner to the previous one with a straight line, which draws the sides.
void appendRoundedRect(cairo_t* cr, const Rect& r, double radius) {
  const double rad = std::min({radius, r.width / 2, r.height / 2});
  constexpr double pi = std::numbers::pi;
  cairo_new_sub_path(cr);
  cairo_arc(cr, r.maxX() - rad, r.minY() + rad, rad, -pi / 2, 0);
  cairo_arc(cr, r.maxX() - rad, r.maxY() - rad, rad, 0, pi / 2);
  cairo_arc(cr, r.minX() + rad, r.maxY() - rad, rad, pi / 2, pi);
  cairo_arc(cr, r.minX() + rad, r.minY() + rad, rad, pi, 3 * pi / 2);
  cairo_close_path(cr);
}

}  // namespace

WindowSelectionView::WindowSelectionView(CaptureScreen screen, std::vector<SelectableWindow> selectableWindows)
    : screen_(std::move(screen)), selectableWindows_(std::move(selectableWindows)) {
  for (const auto& window : selectableWindows_) candidates_.push_back({window.windowID, window.localFrame});
}

const SelectableWindow* WindowSelectionView::windowAt(Point location) const {
  const auto id = windowAtPoint(candidates_, location);
  if (!id) return nullptr;
  for (const auto& window : selectableWindows_)
    if (window.windowID == *id) return &window;
  return nullptr;
}

// A press updates the hover only; the window under the release is the one reported.
void WindowSelectionView::mouseDown(Point location) { mouseMoved(location); }

void WindowSelectionView::mouseMoved(Point location) {
  if (!isSelecting || !onHover) return;
  const auto* window = windowAt(location);
  onHover(window ? std::optional<std::uint32_t>(window->windowID) : std::nullopt);
}

void WindowSelectionView::mouseUp(Point location) {
  if (!isSelecting) return;
  if (const auto* window = windowAt(location); window && onSelect) {
    const SelectableWindow chosen = *window;  // the view may go away while reporting
    onSelect(chosen);
  }
}

void WindowSelectionView::mouseExited() {
  if (onHover) onHover(std::nullopt);
}

void WindowSelectionView::keyDown(OverlayKey key) {
  if (key == OverlayKey::Escape && onCancel) onCancel();
}

void WindowSelectionView::draw(cairo_t* cr) const {
  if (!hoveredWindowID) return;
  const auto it = std::find_if(selectableWindows_.begin(), selectableWindows_.end(),
                               [&](const SelectableWindow& w) { return w.windowID == *hoveredWindowID; });
  // The hovered window may have no part on this screen, and then nothing is painted.
  if (it == selectableWindows_.end()) return;
  const Rect frame = it->localFrame;
  cairo_save(cr);
  cairo_new_path(cr);
  appendRoundedRect(cr, frame, HIGHLIGHT_CORNER_RADIUS);
  cairo_set_source_rgba(cr, 0, 0, 0, 0.22);
  cairo_fill(cr);
  cairo_new_path(cr);
  // The outline's path lies 1 inside the frame and its line is 3 wide, so it covers 2.5 inside the
  // edge and 0.5 outside.
  appendRoundedRect(cr, {frame.x + 1, frame.y + 1, frame.width - 2, frame.height - 2}, HIGHLIGHT_CORNER_RADIUS);
  cairo_set_source_rgba(cr, 1, 1, 1, 0.96);
  cairo_set_line_width(cr, 3);
  cairo_stroke(cr);
  cairo_restore(cr);
}

}  // namespace pictova
