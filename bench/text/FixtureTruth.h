// What a fixture made by pictova_text_fixtures says is on its screen: the sensitive strings with
// their boxes in image points (origin at the bottom-left), read from the JSON beside the PNG.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "image/TextRect.h"

namespace pictova::bench {

struct FixtureSecret {
  std::string rule;   // the detection rule's name: "emails", "credit-cards", "ip-addresses", "api-keys"
  std::string text;   // as written on the screen
  std::string after;  // what follows it on its line
  TextRect box;       // image points, origin bottom-left
};

struct FixtureTruth {
  double scale = 1;  // pixels per point
  std::vector<FixtureSecret> secrets;
};

// The truth beside `image` (same name, .json); none when it is missing or unreadable.
std::optional<FixtureTruth> readFixtureTruth(const std::filesystem::path& image);

// Whether the rule can match the whole string as written on the page, with what follows it (the
// card rule wants a space or hyphen after the third group: "3420 708519 16924," is out of its
// reach whatever the recogniser reads).
bool withinRuleReach(const FixtureSecret& secret);

// The fixtures' PNGs in a folder whose names hold `only`, sorted.
std::vector<std::filesystem::path> fixtureImages(const std::filesystem::path& folder, const std::string& only);

}  // namespace pictova::bench
