#pragma once

#include <vector>

#include "image/TextRect.h"
#include "text/TextObservation.h"

namespace pictova {

// The IP rule's covers joined over an IPv6 address read in pieces ("2001:db8:3a5b:" and
// "eibt:1990"), and spread over the whole of an address read with a few characters wrong or
// with its first group misread ("fe8O0::d52:..."). Rectangles are in bitmap pixels (origin
// bottom-left), as findPattern gives them.
std::vector<TextRect> joinedIpAddressCovers(std::vector<TextRect> rects, const std::vector<TextObservation>& observations,
                                            int bitmapWidth, int bitmapHeight);

}  // namespace pictova
