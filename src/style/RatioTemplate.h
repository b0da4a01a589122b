#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace pictova {

// A recommended picture size of a social network post.
struct RatioTemplate {
  struct Size {
    int w = 0;
    int h = 0;
    bool operator==(const Size&) const = default;
  };
  std::string name;
  Size size;
  std::string platform;

  bool operator==(const RatioTemplate&) const = default;

  // "w:h" for a ratio choice, "wxh" for an exact size.
  std::string ratioValue(bool exactSize = false) const;
};

struct RatioPlatform {
  std::string name;  // "facebook", "instagram", ...
  std::vector<RatioTemplate> templates;
};

// The fixed template table, platforms and templates in their display order.
const std::vector<RatioPlatform>& ratioPlatforms();
// The templates of one platform; nothing for an unknown platform.
const std::vector<RatioTemplate>* ratioTemplatesFor(std::string_view platform);

// JSON form: {"name": …, "size": {"w": …, "h": …}, "platform": …}, every key required.
nlohmann::json toJSON(const RatioTemplate& ratioTemplate);
std::optional<RatioTemplate> ratioTemplateFromJSON(const nlohmann::json& json);

}  // namespace pictova
