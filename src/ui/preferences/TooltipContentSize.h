#pragma once

namespace pictova {

// The size of a tooltip popover's content: the caller's width, and the height of the wrapped
// text plus margins, plus the row of buttons of a show-once tooltip, kept between the minimum
// and the largest height.
struct TooltipContentSize {
  static constexpr double kMargin = 20;
  static constexpr double kButtonRow = 36;
  static constexpr double kMaxHeight = 320;

  double width = 0;
  double height = 0;

  // The width the text wraps at.
  static double textWidth(double width);
  static TooltipContentSize forText(double textHeight, bool showOnce, double width, double minimumHeight);
};

}  // namespace pictova
