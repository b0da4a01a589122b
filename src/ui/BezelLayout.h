#pragma once

#include <functional>
#include <optional>

namespace pictova {

// Rectangles and sizes of the notification bezel, in points, y growing downwards.
struct BezelRect {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
  double maxX() const { return x + width; }
  double maxY() const { return y + height; }
  bool operator==(const BezelRect&) const = default;
};

struct BezelExtent {
  double width = 0;
  double height = 0;
  bool operator==(const BezelExtent&) const = default;
};

// Where the parts of a bezel go: the message at the bottom, the icon centred in the space above.
struct BezelLayout {
  double fontSize = 0;  // the size the message is drawn at
  BezelRect textRect;
  std::optional<BezelRect> iconRect;  // only with an icon
};

// Measures the message: its height when wrapped at `width` with the font at `fontSize`.
using BezelTextMeasure = std::function<double(double fontSize, double width)>;

inline constexpr double kBezelSide = 200;
inline constexpr double kBezelMinimumFontSize = 13;

// Lays out a bezel of `bounds`. The message starts at `fontSize` and shrinks a point at a time
// (never below 13) until it fits the text area; what still does not fit is cut at drawing time.
// `baselineOffset` is the message's margin from the bottom edge.
BezelLayout layoutBezel(const BezelRect& bounds, double fontSize, double baselineOffset,
                        std::optional<BezelExtent> iconSize, const BezelTextMeasure& measure);

// The icon's drawn size inside an area: its own size when it fits, else scaled down to fit
// with its aspect ratio kept.
BezelExtent fitBezelIcon(BezelExtent icon, BezelExtent limit);

// The bezel's frame on a monitor (top-left coordinates): centred horizontally, its bottom edge
// 140 points above the monitor's bottom. Without a monitor, (48, 48).
BezelRect bezelFrame(const std::optional<BezelRect>& monitor);

}  // namespace pictova
