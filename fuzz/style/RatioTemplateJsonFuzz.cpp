// A ratio template inside a stored preset: read it, write it, read it again, same template.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <nlohmann/json.hpp>

#include "style/RatioTemplate.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto json = nlohmann::json::parse(data, data + size, nullptr, /*allow_exceptions=*/false);
  if (json.is_discarded()) return 0;
  const auto ratioTemplate = pictova::ratioTemplateFromJSON(json);
  if (!ratioTemplate) return 0;
  const auto again = pictova::ratioTemplateFromJSON(nlohmann::json::parse(pictova::toJSON(*ratioTemplate).dump()));
  if (again != ratioTemplate) {
    std::fprintf(stderr, "ratio template: does not survive writing\n");
    std::abort();
  }
  // Its ratio value is one the canvas code reads.
  (void)ratioTemplate->ratioValue(false);
  (void)ratioTemplate->ratioValue(true);
  return 0;
}
