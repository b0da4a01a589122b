#pragma once

#include <chrono>
#include <string>

namespace pictova {

// Replaces date variables in a watermark text: "{date:yyyy-MM-dd}", "{time:HH:mm}" and
// "{datetime:…}" become the date formatted with the ICU date pattern after the first colon.
class WatermarkParser {
 public:
  static std::string resolve(const std::string& text, std::chrono::system_clock::time_point date);
};

}  // namespace pictova
