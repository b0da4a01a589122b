/*
 * Works out a tooltip's wrap width and content size from plain numbers, without touching a widget.
 */
#include "ui/preferences/TooltipContentSize.h"

#include <algorithm>
#include <cmath>

namespace pictova {

double TooltipContentSize::textWidth(double width) { return std::max(width - kMargin, 1.0); }

TooltipContentSize TooltipContentSize::forText(double textHeight, bool showOnce, double width,
                                               double minimumHeight) {
  // A text 40.2 high with buttons gives 41 + 20 + 36 = 97.
  double height = std::ceil(textHeight) + kMargin + (showOnce ? kButtonRow : 0);
  // The cap is applied last, so it wins over a larger minimum.
  height = std::min(std::max(height, minimumHeight), kMaxHeight);
  return {width, height};
}

}  // namespace pictova
