/*
 * Reads the expected strings stored beside a fixture image, lists a folder's fixture images, and
 * tells whether a detection rule can match a given string at all. That last check runs the rule's
 * pattern over an artificial line with exact, evenly spaced character boxes, so its answer depends
 * on the rule and not on recognition.
 */
#include "FixtureTruth.h"

#include <algorithm>
#include <fstream>
#include <nlohmann/json.hpp>

#include "text/TextDetection.h"

namespace pictova::bench {

std::optional<FixtureTruth> readFixtureTruth(const std::filesystem::path& image) {
  std::ifstream in(std::filesystem::path(image).replace_extension(".json"));
  if (!in) return std::nullopt;
  // Exceptions are off: malformed JSON comes back as a discarded value and ends as nullopt.
  const nlohmann::json json = nlohmann::json::parse(in, nullptr, false);
  if (json.is_discarded() || !json.contains("secrets")) return std::nullopt;
  FixtureTruth truth;
  truth.scale = json.value("scale", 1.0);
  for (const auto& s : json["secrets"]) {
    truth.secrets.push_back({s.value("rule", std::string()), s.value("text", std::string()), s.value("after", std::string(" ")),
                             {s.value("x", 0.0), s.value("y", 0.0), s.value("width", 0.0), s.value("height", 0.0)}});
  }
  return truth;
}

bool withinRuleReach(const FixtureSecret& secret) {
  const std::string line = secret.text + secret.after;
  std::vector<RecognizedCharacter> characters;
  for (std::size_t i = 0; i < line.size(); ++i) {
    characters.push_back({i, i + 1, TextRect{double(i) / double(line.size()), 0, 1.0 / double(line.size()), 1}});
  }
  TextObservation observation;
  observation.candidates.emplace_back(line, std::move(characters));
  for (const auto& info : detectionRules()) {
    if (info.name != secret.rule) continue;
    const int width = int(line.size()) * 10;
    for (const auto& rect : findPattern({observation}, info.pattern, width, 10)) {
      // Each byte is 10 pixels wide, so a 15-character text must be covered from 0.5 or less to at
      // least 149.5. The half pixel absorbs rounding.
      if (rect.x <= 0.5 && rect.maxX() >= double(secret.text.size()) * 10 - 0.5) return true;
    }
  }
  return false;
}

std::vector<std::filesystem::path> fixtureImages(const std::filesystem::path& folder, const std::string& only) {
  std::vector<std::filesystem::path> images;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    if (entry.path().extension() == ".png" && entry.path().filename().string().find(only) != std::string::npos) {
      images.push_back(entry.path());
    }
  }
  std::sort(images.begin(), images.end());
  return images;
}

}  // namespace pictova::bench
