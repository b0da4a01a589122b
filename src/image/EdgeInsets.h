#pragma once

#include <string>

namespace pictova {

// Thickness of a capture's uniform frame on each side, in bitmap pixels.
struct EdgeInsets {
  double left = 0;
  double right = 0;
  double top = 0;
  double bottom = 0;

  bool operator==(const EdgeInsets&) const = default;
  // "EdgeInsets(top: 40.0, left: 40.0, bottom: 41.0, right: 41.0)"
  std::string description() const;
};

}  // namespace pictova
