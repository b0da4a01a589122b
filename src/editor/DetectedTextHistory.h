#pragma once

#include <string>

namespace pictova {

// Where recognised text goes for the status menu's detected-text history (the application keeps
// the newest few). Called on the main thread with text that is not empty.
class DetectedTextHistory {
 public:
  virtual ~DetectedTextHistory() = default;
  virtual void recordDetectedText(const std::string& text) = 0;
};

}  // namespace pictova
