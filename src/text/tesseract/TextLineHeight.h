#pragma once

#include <cstdint>

namespace pictova {

// The usual height in pixels of the lines of text in a grey picture (dark text on light), from
// its rows alone: rows of text cross far more strokes than the rows between lines, which cross
// only the rules and grid lines of the window. 0 when it holds no line of text.
int typicalTextLineHeight(const std::uint8_t* image, int width, int height);

}  // namespace pictova
