/*
 * Computes the bezel's geometry without drawing anything. layoutBezel settles the font size
 * through the caller's measure function, places the message upwards from the bottom margin, then
 * gives the icon the height that remains, sized by fitBezelIcon. bezelFrame separately places the
 * whole square on a monitor.
 */
#include "ui/BezelLayout.h"

#include <algorithm>
#include <cmath>

namespace pictova {
namespace {

constexpr double kSideMargin = 16;
constexpr double kIconGap = 8;       // between the icon's area and the message
constexpr double kIconTopMargin = 12;
constexpr double kTextHeightShare = 0.38;
constexpr double kTextHeightCap = 76;
constexpr double kIconWidthShare = 0.56;
constexpr double kBottomOffset = 140;  // from the monitor's bottom edge to the bezel's

}  // namespace

BezelLayout layoutBezel(const BezelRect& bounds, double fontSize, double baselineOffset,
                        std::optional<BezelExtent> iconSize, const BezelTextMeasure& measure) {
  BezelLayout layout;
  const double textWidth = std::max(bounds.width - 2 * kSideMargin, 0.0);
  const double heightLimit = std::min(bounds.height * kTextHeightShare, kTextHeightCap);

  double size = fontSize;
  double height = std::ceil(measure(size, textWidth));
  // A size of 15 is tried at 15, 14 and 13, while 13.5 drops straight to 13. A starting size of 13
  // or less is kept as it is.
  while (height > heightLimit && size > kBezelMinimumFontSize) {
    size = std::max(size - 1, kBezelMinimumFontSize);
    height = std::ceil(measure(size, textWidth));
  }
  layout.fontSize = size;

  const double textHeight = std::min(height, heightLimit);
  const double textBottom = bounds.maxY() - baselineOffset;
  layout.textRect = {bounds.x + kSideMargin, textBottom - textHeight, textWidth, textHeight};

  if (iconSize) {
    // The space between the top margin and the gap above the message.
    const double areaHeight =
        std::max(bounds.height - baselineOffset - textHeight - kIconGap - kIconTopMargin, 0.0);
    // In a 200-point square with an offset of 20 and a message 40 high, the message starts at 140
    // and the icon area spans 12 to 132.
    const double areaBottom = layout.textRect.y - kIconGap;
    const BezelRect area{bounds.x + kSideMargin, areaBottom - areaHeight, textWidth, areaHeight};
    const BezelExtent limit{std::min(bounds.width * kIconWidthShare, area.width), area.height};
    const BezelExtent drawn = fitBezelIcon(*iconSize, limit);
    layout.iconRect = BezelRect{area.x + (area.width - drawn.width) / 2, area.y + (area.height - drawn.height) / 2,
                                drawn.width, drawn.height};
  }
  return layout;
}

BezelExtent fitBezelIcon(BezelExtent icon, BezelExtent limit) {
  if (icon.width <= 0 || icon.height <= 0) return {};
  if (icon.width <= limit.width && icon.height <= limit.height) return icon;
  // Scale by the side that overshoots its limit the most, so the other side fits as well.
  const double widthRatio = limit.width > 0 ? icon.width / limit.width : HUGE_VAL;
  // A limit of zero gives an infinite ratio, so that side is chosen and the result shrinks to
  // nothing without a division by zero. An icon of 256 by 128 in 112 by 120 becomes 112 by 56.
  const double heightRatio = limit.height > 0 ? icon.height / limit.height : HUGE_VAL;
  if (heightRatio >= widthRatio) return {icon.width * limit.height / icon.height, limit.height};
  return {limit.width, icon.height * limit.width / icon.width};
}

BezelRect bezelFrame(const std::optional<BezelRect>& monitor) {
  if (!monitor) return {48, 48, kBezelSide, kBezelSide};
  // On a 1920 by 1080 monitor at the origin this gives (860, 740).
  return {monitor->x + monitor->width / 2 - kBezelSide / 2, monitor->maxY() - kBottomOffset - kBezelSide, kBezelSide,
          kBezelSide};
}

}  // namespace pictova
