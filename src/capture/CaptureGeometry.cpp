#include "capture/CaptureGeometry.h"

#include <cmath>

namespace pictova {

Rect Rect::intersection(const Rect& other) const {
  const double left = std::max(minX(), other.minX());
  const double top = std::max(minY(), other.minY());
  const double right = std::min(maxX(), other.maxX());
  const double bottom = std::min(maxY(), other.maxY());
  // Rectangles that only touch do not overlap: 0 to 10 and 10 to 20 give left and right both 10.
  if (right <= left || bottom <= top) return {left, top, 0, 0};
  return {left, top, right - left, bottom - top};
}

Rect Rect::spanning(Point a, Point b) {
  return {std::min(a.x, b.x), std::min(a.y, b.y), std::abs(a.x - b.x), std::abs(a.y - b.y)};
}

PixelRect PixelRect::intersection(const PixelRect& other) const {
  const int left = std::max(x, other.x);
  const int top = std::max(y, other.y);
  const int right = std::min(x + width, other.x + other.width);
  const int bottom = std::min(y + height, other.y + other.height);
  if (right <= left || bottom <= top) return {left, top, 0, 0};
  return {left, top, right - left, bottom - top};
}

PixelRect pixelRectCovering(const Rect& points, double scale) {
  // Some tolerance keeps 10.0000001 from becoming an extra pixel after scaling. Wayland gives
  // pointer positions in 1/256 of a point, so on an output scaled by 150% a drag's corner lands
  // up to 0.006 device pixels off the pixel the pointer was on.
  constexpr double kEpsilon = 0.01;
  const double left = std::floor(points.minX() * scale + kEpsilon);
  const double top = std::floor(points.minY() * scale + kEpsilon);
  const double right = std::ceil(points.maxX() * scale - kEpsilon);
  const double bottom = std::ceil(points.maxY() * scale - kEpsilon);
  return {static_cast<int>(left), static_cast<int>(top), static_cast<int>(std::max(0.0, right - left)),
          static_cast<int>(std::max(0.0, bottom - top))};
}

// The far edges are included here, unlike in Rect::contains. The bounds must not have a negative
// size, because std::clamp needs its low limit first.
Point clampPoint(Point p, const Rect& bounds) {
  return {std::clamp(p.x, bounds.minX(), bounds.maxX()), std::clamp(p.y, bounds.minY(), bounds.maxY())};
}

}  // namespace pictova
