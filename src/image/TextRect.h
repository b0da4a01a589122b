#pragma once

#include <algorithm>
#include <optional>

namespace pictova {

// A rectangle of recognised text. Which space it lives in (normalised, bitmap pixels or image
// points, all with the origin at the bottom-left corner) is said where it is used.
struct TextRect {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;

  double maxX() const { return x + width; }
  double maxY() const { return y + height; }
  double area() const { return width * height; }
  bool hasPositiveArea() const { return width > 0 && height > 0 && area() > 0; }

  // The smallest rectangle holding both.
  TextRect united(const TextRect& other) const {
    double left = std::min(x, other.x);
    double bottom = std::min(y, other.y);
    return {left, bottom, std::max(maxX(), other.maxX()) - left, std::max(maxY(), other.maxY()) - bottom};
  }
  // Shrunk (or grown) about its centre by the factor in both directions.
  TextRect scaledAboutCentre(double factor) const {
    double w = width * factor;
    double h = height * factor;
    return {x + (width - w) / 2, y + (height - h) / 2, w, h};
  }
  // True when the interiors meet (touching edges do not count).
  bool intersects(const TextRect& other) const {
    return x < other.maxX() && other.x < maxX() && y < other.maxY() && other.y < maxY();
  }
  TextRect dividedBy(double divisor) const { return {x / divisor, y / divisor, width / divisor, height / divisor}; }
  // Stretched by sx across and sy up: a normalised rectangle brought to a bitmap's pixels.
  TextRect scaledBy(double sx, double sy) const { return {x * sx, y * sy, width * sx, height * sy}; }

  bool operator==(const TextRect&) const = default;
};

}  // namespace pictova
