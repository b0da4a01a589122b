#pragma once

#include <string>

namespace pictova {

// A double as the shortest text that reads back to the same value, always with a fractional
// part or an exponent: 4.0, 12.5, 1.8064516129032258, 1e+16. This is how numbers are written
// into style sheets, scripts and logs.
std::string formatDouble(double value);

// Seconds for "… elapsed: " log lines, e.g. "0.0123s".
std::string formatElapsed(double seconds);

}  // namespace pictova
