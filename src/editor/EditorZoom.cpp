/*
 * Turns each zoom command into a single magnification that goes through one common step: it is
 * clamped, handed to the host and shown on the zoom button. No zoom state is kept here; the
 * relative commands start from what the host reports.
 */
#include "editor/EditorZoom.h"

#include <algorithm>
#include <cmath>

namespace pictova {

std::string EditorZoom::title(double magnification) {
  // Whole percent of a magnification reached in steps of 0.1: 0.35 + 0.1 is 0.44999999999999996
  // in binary and must read 45%, so the percentage is rounded to a millionth before its integer
  // part is taken.
  const double percent = std::round(magnification * 100 * 1e6) / 1e6;
  return std::to_string(static_cast<long long>(std::floor(percent))) + "%";
}

double EditorZoom::clamp(double magnification) {
  // NaN would pass through std::clamp unchanged, and infinity gives 100% here instead of the
  // maximum.
  if (!std::isfinite(magnification)) return 1;
  return std::clamp(magnification, kMinimumMagnification, kMaximumMagnification);
}

double EditorZoom::fittingMagnification(double canvasWidth, double canvasHeight, double visibleWidth,
                                        double visibleHeight, bool allowScaleUp) {
  if (!(canvasWidth > 0 && canvasHeight > 0 && visibleWidth > 0 && visibleHeight > 0)) return 1;
  // The tighter side decides: a 2000 x 1000 canvas in a 1000 x 800 area gives min(0.5, 0.8) = 0.5.
  double fit = std::min(visibleWidth / canvasWidth, visibleHeight / canvasHeight);
  if (!allowScaleUp && fit > 1) fit = 1;
  return clamp(fit);
}

void EditorZoom::apply(double magnification) {
  // The title is made from the clamped value, so zooming in at 4.0 still reads 400% and not 410%.
  const double value = clamp(magnification);
  host_.setMagnification(value);
  host_.setZoomButtonTitle(title(value));
}

void EditorZoom::zoomIn() { apply(host_.magnification() + kStep); }
void EditorZoom::zoomOut() { apply(host_.magnification() - kStep); }
void EditorZoom::resetZoom() { apply(1.0); }
void EditorZoom::zoom50() { apply(0.5); }
void EditorZoom::zoom200() { apply(2.0); }

void EditorZoom::zoomToFit(bool allowScaleUp) {
  apply(fittingMagnification(host_.canvasWidth(), host_.canvasHeight(), host_.visibleWidth(), host_.visibleHeight(),
                             allowScaleUp));
}

}  // namespace pictova
