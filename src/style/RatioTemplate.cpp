/*
 * Holds the table of recommended picture sizes and converts single entries to and from JSON. The
 * table is built from flat rows on first use, grouped by platform and then never changed. Lookups
 * return references and pointers into it, so callers own nothing and may keep them while the
 * program runs.
 */
#include "style/RatioTemplate.h"

#include <nlohmann/json.hpp>

#include "foundation/JsonFields.h"

namespace pictova {

// The numbers are not reduced: 1200 by 630 gives "1200:630", or "1200x630" as an exact size.
std::string RatioTemplate::ratioValue(bool exactSize) const {
  return std::to_string(size.w) + (exactSize ? "x" : ":") + std::to_string(size.h);
}

const std::vector<RatioPlatform>& ratioPlatforms() {
  static const std::vector<RatioPlatform> platforms = [] {
    struct Row {
      const char* platform;
      const char* name;
      int w, h;
    };
    // Rows of one platform must stay next to each other, because the grouping below looks only at
    // the last group.
    static const Row rows[] = {
        {"facebook", "Timeline image", 1200, 630},
        {"facebook", "Highlighted image", 1200, 717},
        {"facebook", "Shared link - rectangular", 1200, 628},
        {"facebook", "Shared link - square", 154, 154},
        {"facebook", "Event cover photo", 1920, 1080},
        {"instagram", "Picture - square", 1080, 1080},
        {"instagram", "Picture - rectangular", 1350, 1080},
        {"instagram", "Picture portrait", 1080, 1350},
        {"instagram", "Story", 1080, 1920},
        {"linkedin", "Shared link", 552, 289},
        {"linkedin", "Single image", 1200, 627},
        {"linkedin", "Company Life Tab \u2013 Main image", 1128, 376},
        {"linkedin", "Company Life Tab \u2013 Photo", 264, 176},
        {"pinterest", "Pin (1)", 2, 3},
        {"pinterest", "Pin (2)", 9, 16},
        {"pinterest", "Pin (3)", 600, 236},
        {"pinterest", "Pin (4)", 1000, 1500},
        {"pinterest", "Board thumbnail - Large", 222, 150},
        {"pinterest", "Board thumbnail - Small", 55, 55},
        {"reddit", "Picture - square", 606, 606},
        {"snapchat", "Story", 1080, 1920},
        {"snapchat", "Geofilter", 1080, 1920},
        {"twitter", "Single image Tweet", 1200, 675},
        {"twitter", "2-images Tweet", 700, 800},
        {"twitter", "3-images Tweet - first", 700, 800},
        {"twitter", "3-images Tweet - 2nd and 3rd", 1200, 686},
        {"twitter", "4-images Tweet", 1200, 600},
        {"twitter", "Shared link", 1200, 628},
        {"twitter", "Profile Header/Banner", 1500, 500},
        {"youtube", "Video thumbnail", 1280, 720},
        {"youtube", "Community Post", 1, 1},
    };
    std::vector<RatioPlatform> result;
    for (const Row& row : rows) {
      // The first facebook row opens a group and the next four join it. A facebook row placed
      // after the instagram ones would open a second facebook group, which ratioTemplatesFor would
      // not reach, as it stops at the first match.
      if (result.empty() || result.back().name != row.platform) result.push_back({row.platform, {}});
      result.back().templates.push_back({row.name, {row.w, row.h}, row.platform});
    }
    return result;
  }();
  return platforms;
}

const std::vector<RatioTemplate>* ratioTemplatesFor(std::string_view platform) {
  for (const auto& entry : ratioPlatforms())
    if (entry.name == platform) return &entry.templates;
  return nullptr;
}

nlohmann::json toJSON(const RatioTemplate& t) {
  nlohmann::ordered_json json;
  json["name"] = t.name;
  // A braced list of pairs that each start with a string becomes a JSON object, not an array.
  json["size"] = {{"w", t.size.w}, {"h", t.size.h}};
  json["platform"] = t.platform;
  return nlohmann::json(json);
}

std::optional<RatioTemplate> ratioTemplateFromJSON(const nlohmann::json& json) {
  if (!json.is_object()) return std::nullopt;
  RatioTemplate t;
  auto name = json::requiredString(json, "name");
  auto platform = json::requiredString(json, "platform");
  auto found = json.find("size");
  // The end test comes before found is dereferenced, so a missing size gives nothing instead of
  // reading past the object.
  if (!name || !platform || found == json.end() || !found->is_object()) return std::nullopt;
  auto w = json::requiredInt(*found, "w");
  auto h = json::requiredInt(*found, "h");
  if (!w || !h) return std::nullopt;
  return RatioTemplate{*name, {static_cast<int>(*w), static_cast<int>(*h)}, *platform};
}

}  // namespace pictova
