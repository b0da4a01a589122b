#pragma once

#include <algorithm>
#include <optional>

namespace pictova {

// Points on a screen or in display space (origin at the top-left of the primary monitor, y down).
struct Point {
  double x = 0;
  double y = 0;
  bool operator==(const Point&) const = default;
};

struct Size {
  double width = 0;
  double height = 0;
  bool operator==(const Size&) const = default;
};

// A rectangle in points, y growing downwards.
struct Rect {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;

  double minX() const { return x; }
  double minY() const { return y; }
  double maxX() const { return x + width; }
  double maxY() const { return y + height; }
  bool isEmpty() const { return width <= 0 || height <= 0; }
  // Half-open: the right and bottom edges belong to the next rectangle.
  bool contains(Point p) const { return p.x >= minX() && p.x < maxX() && p.y >= minY() && p.y < maxY(); }
  Rect offsetBy(double dx, double dy) const { return {x + dx, y + dy, width, height}; }
  // The common part; empty (zero size) when the rectangles do not overlap.
  Rect intersection(const Rect& other) const;
  // The rectangle spanned by two corners in any order.
  static Rect spanning(Point a, Point b);

  bool operator==(const Rect&) const = default;
};

// A rectangle of whole device pixels, for example on the X root window.
struct PixelRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;

  bool isEmpty() const { return width <= 0 || height <= 0; }
  PixelRect intersection(const PixelRect& other) const;
  bool operator==(const PixelRect&) const = default;
};

// The device pixels covered by a rectangle of points at a scale: edges go outwards to whole
// pixels, so a selection never loses a partly covered pixel.
PixelRect pixelRectCovering(const Rect& points, double scale);

Point clampPoint(Point p, const Rect& bounds);

}  // namespace pictova
