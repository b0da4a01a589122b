#pragma once

#include "image/PixelBuffer.h"

namespace pictova::bench {

// A screenshot-like picture drawn with cairo: a window with a title bar, a sidebar list, text
// paragraphs, a code block, buttons, a chart and a photo-like area. `scale` draws it as a HiDPI
// screen would (the layout is the same, the pixels finer).
PixelBuffer screenshotContent(int width, int height, double scale);

// The same picture inside a uniform white frame of `frame` pixels.
PixelBuffer framedScreenshot(int width, int height, int frame);

}  // namespace pictova::bench
