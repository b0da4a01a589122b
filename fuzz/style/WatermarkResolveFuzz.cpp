// The watermark text as typed: date variables with any pattern, braces in any order, any bytes.

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "style/WatermarkParser.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const auto date = std::chrono::system_clock::time_point(std::chrono::seconds(1718442300));
  const std::string resolved = pictova::WatermarkParser::resolve(text, date);
  // Text without a brace has no variable: it comes back as it was (as UTF-8).
  if (text.find('{') == std::string::npos && pictova::WatermarkParser::resolve(resolved, date) != resolved) {
    std::fprintf(stderr, "watermark: text without variables changed\n");
    std::abort();
  }
  return 0;
}
