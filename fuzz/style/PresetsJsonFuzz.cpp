// The stored preset list: whatever it holds, writing back what was read and reading it again
// gives the same presets and the same unreadable elements.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "style/EditorPreset.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const auto list = pictova::decodePresets(text);
  if (!list) return 0;
  const auto again = pictova::decodePresets(pictova::encodePresets(list->presets, list->unreadable));
  if (!again || again->presets != list->presets || again->unreadable != list->unreadable) {
    std::fprintf(stderr, "presets: the stored list does not survive a save\n");
    std::abort();
  }
  return 0;
}
