#pragma once

#include <functional>
#include <optional>

#include "capture/CaptureScreen.h"
#include "capture/RegionSelectionResult.h"
#include "capture/SelectionOverlay.h"

namespace pictova {

// What one screen's region overlay does with the pointer and the keys: a drag measures a
// rectangle, kept inside the screen; Space asks for window selection; Escape gives up.
class RegionSelectionView final : public SelectionOverlayContent {
 public:
  // A side shorter than this (in points) makes a selection a plain click, which cancels.
  static constexpr double MIN_SELECTION_SIZE = 3.0;

  RegionSelectionView(CaptureScreen targetScreen, std::function<void(RegionSelectionResult)> onComplete);

  void mouseDown(Point location) override;
  void mouseDragged(Point location) override;
  void mouseUp(Point location) override;
  void keyDown(OverlayKey key) override;
  // Black at alpha 0.32 over the screen with the selection as an even-odd hole, outlined in white.
  void draw(cairo_t* cr) const override;

  // Called whenever the view's drawing changes.
  void setNeedsDisplayHandler(std::function<void()> handler) { needsDisplay_ = std::move(handler); }

  const CaptureScreen& targetScreen() const { return targetScreen_; }
  std::optional<Point> startPoint() const { return startPoint_; }
  std::optional<Point> currentPoint() const { return currentPoint_; }
  std::optional<Rect> selectionRect() const;

 private:
  Point clamped(Point location) const { return clampPoint(location, targetScreen_.localBounds()); }
  void setNeedsDisplay() const {
    if (needsDisplay_) needsDisplay_();
  }

  CaptureScreen targetScreen_;
  std::function<void(RegionSelectionResult)> onComplete_;
  std::function<void()> needsDisplay_;
  std::optional<Point> startPoint_;
  std::optional<Point> currentPoint_;
};

}  // namespace pictova
