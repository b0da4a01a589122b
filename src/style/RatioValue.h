#pragma once

#include <optional>
#include <string>
#include <utility>

namespace pictova {

// The editor's ratio value: "auto", a proportion "w:h" or an exact canvas size "WxH" in points,
// with decimal integers.
//
// The canvas must fit what the page and the encoders can hold. On a display of scale 2 a canvas
// of 8192 x 8192 points is 16384 x 16384 pixels: the largest texture side of common GPUs, the
// canvas area WebKit allows (16384²) and our PixelBuffer cap (2^28 pixels), within cairo's 32767
// and libjpeg's 65500 pixels a side.
inline constexpr double kMaxCanvasSide = 8192;
// A proportion may make one side at most this many times the other.
inline constexpr long long kMaxCanvasAspect = 16;

// Two decimal integers (an optional "+" allowed) separated by `separator`, empty pieces dropped:
// "16:9", "::16::9". Nothing for any other text.
std::optional<std::pair<long long, long long>> readRatioPair(const std::string& text, char separator);

// Whether a canvas of width x height points fits the limits above.
bool canvasFits(double width, double height);

// Why the ratio entry cannot take the text, in words for the user; nothing when it can.
std::optional<std::string> ratioValueProblem(const std::string& text);

}  // namespace pictova
