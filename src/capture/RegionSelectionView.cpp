/*
 * Turns one screen's pointer and key input into a rectangle and reports the outcome through the
 * callback given at construction. A press sets both corners, a drag moves the second, and a
 * release measures the rectangle and reports. Drawing derives its rectangle from the same two
 * points, so what the user sees is what gets measured.
 */
#include "capture/RegionSelectionView.h"

#include <cairo.h>

namespace pictova {

RegionSelectionView::RegionSelectionView(CaptureScreen targetScreen,
                                         std::function<void(RegionSelectionResult)> onComplete)
    : targetScreen_(std::move(targetScreen)), onComplete_(std::move(onComplete)) {}

std::optional<Rect> RegionSelectionView::selectionRect() const {
  if (!startPoint_ || !currentPoint_) return std::nullopt;
  return Rect::spanning(*startPoint_, *currentPoint_);
}

void RegionSelectionView::mouseDown(Point location) {
  startPoint_ = clamped(location);
  currentPoint_ = startPoint_;
  setNeedsDisplay();
}

void RegionSelectionView::mouseDragged(Point location) {
  if (!startPoint_) return;  // a drag that began elsewhere
  currentPoint_ = clamped(location);
  setNeedsDisplay();
}

void RegionSelectionView::mouseUp(Point location) {
  currentPoint_ = clamped(location);
  RegionSelectionResult result = RegionSelectionResult::cancelled();
  // Both sides must reach 3 points: a 200 by 2 drag stays cancelled, and so does a release without
  // a press, which has no rectangle. make() can still turn down a large enough one.
  if (auto rect = selectionRect();
      rect && rect->width >= MIN_SELECTION_SIZE && rect->height >= MIN_SELECTION_SIZE) {
    if (auto selection = CaptureSelection::make(targetScreen_, *rect))
      result = RegionSelectionResult::selected(std::move(*selection));
  }
  if (onComplete_) onComplete_(std::move(result));
}

void RegionSelectionView::keyDown(OverlayKey key) {
  if (!onComplete_) return;
  if (key == OverlayKey::Space) onComplete_(RegionSelectionResult::switchToWindow());
  if (key == OverlayKey::Escape) onComplete_(RegionSelectionResult::cancelled());
}

void RegionSelectionView::draw(cairo_t* cr) const {
  const Rect bounds = targetScreen_.localBounds();
  const auto selection = selectionRect();
  cairo_save(cr);
  cairo_new_path(cr);
  cairo_rectangle(cr, bounds.x, bounds.y, bounds.width, bounds.height);
  if (selection) {
    cairo_rectangle(cr, selection->x, selection->y, selection->width, selection->height);
    // The area inside both rectangles is crossed twice, so even-odd leaves it clear; cairo's
    // default winding rule would darken the selection too.
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
  }
  cairo_set_source_rgba(cr, 0, 0, 0, 0.32);
  cairo_fill(cr);
  if (selection) {
    // cairo_fill() has consumed the path, so the outline needs its rectangle again.
    cairo_rectangle(cr, selection->x, selection->y, selection->width, selection->height);
    cairo_set_source_rgba(cr, 1, 1, 1, 0.95);
    cairo_set_line_width(cr, 2);
    cairo_stroke(cr);
  }
  cairo_restore(cr);
}

}  // namespace pictova
