// The ratio entry's text: whatever is typed, the canvas stays within what the page can hold
// (for an image whose own canvas does), and the entry either takes the text or says why not.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "style/ImageSize.h"
#include "style/RatioValue.h"

namespace {

[[noreturn]] void fail(const char* what, const std::string& text) {
  std::fprintf(stderr, "ratio value \"%s\": %s\n", text.c_str(), what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const auto problem = pictova::ratioValueProblem(text);
  if (problem && problem->empty()) fail("an empty problem", text);

  for (const auto& [W, H] : {std::pair{1000.0, 500.0}, std::pair{37.5, 4000.0}, std::pair{1.0, 1.0}}) {
    const pictova::ImageSize size(20, 100, text, "watermark", W, H, /*print=*/false);
    if (!std::isfinite(size.bgWidth) || !std::isfinite(size.bgHeight) || !std::isfinite(size.ratio)) {
      fail("a canvas that is not a number", text);
    }
    if (!pictova::canvasFits(size.bgWidth, size.bgHeight)) fail("a canvas larger than the page can hold", text);
    // A text the entry takes as an exact size is the canvas.
    if (!problem && text.find(':') == std::string::npos && text.find('x') != std::string::npos) {
      const auto pair = pictova::readRatioPair(text, 'x');
      if (!pair || size.bgWidth != static_cast<double>(pair->first) || size.bgHeight != static_cast<double>(pair->second)) {
        fail("an accepted size that is not the canvas", text);
      }
    }
  }
  return 0;
}
