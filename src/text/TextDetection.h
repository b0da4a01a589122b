#pragma once

#include <array>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "text/TextObservation.h"
#include "image/TextRect.h"

namespace pictova {

// The automatic-redaction rules, in the order they are applied.
enum class DetectionRule { emails, creditCards, ipAddresses, apiKeys };

struct DetectionRuleInfo {
  DetectionRule rule;
  std::string_view name;        // "emails", ...
  std::string_view settingKey;  // "settings.auto-redact.emails", ...
  std::string_view pattern;     // ICU regular expression, compiled case-insensitively
};

const std::array<DetectionRuleInfo, 4>& detectionRules();
const DetectionRuleInfo& detectionRuleInfo(DetectionRule rule);

// One word: a run of non-space characters.
inline constexpr std::string_view kWordPattern = "\\S+";

// Which rules are switched on (a missing setting reads as on).
struct DetectionRuleSwitches {
  bool emails = true;
  bool creditCards = true;
  bool ipAddresses = true;
  bool apiKeys = true;
  bool isOn(DetectionRule rule) const;
};

class SettingsStore;
// The four switches from the settings store ("settings.auto-redact.*", missing reads as on).
DetectionRuleSwitches readDetectionRuleSwitches(const SettingsStore& settings);

// Every match of the pattern in the observations' first candidates, in order of observation and
// match, as rectangles in bitmap pixels (origin bottom-left). Matches whose box cannot be found
// and boxes without positive area are skipped. A pattern that does not compile is reported on
// standard output and finds nothing. The time a search may take is bounded: a line far longer
// than any real one is searched in overlapping windows, and a search that still runs out of time
// covers the rest of its line with one rectangle (logged).
// keep, when given, passes judgement on each match's text (not on what a search out of time covers).
std::vector<TextRect> findPattern(const std::vector<TextObservation>& observations, std::string_view pattern,
                                  int bitmapWidth, int bitmapHeight,
                                  const std::function<bool(std::string_view)>& keep = {});

// Two rectangles overlap when they still intersect after each is shrunk about its own centre to
// 70% of its width and height.
bool textRectsOverlap(const TextRect& a, const TextRect& b);

struct SensitiveTextRect {
  TextRect rect;  // image points
  DetectionRule rule;
};

// What recognition found in one image, in image points (bitmap pixels / scale).
struct TextDetectionResult {
  std::vector<std::string> detectedText;        // first candidate of each line
  std::vector<SensitiveTextRect> sensitive;     // by rule, then line, then match
  std::vector<TextRect> words;                  // words that overlap no sensitive rectangle
  std::vector<TextRect> sensitiveRects() const;
};

// Applies the switched-on rules and the word rule to the observations of a bitmap.
// scale = bitmap pixel width / the image's width in points.
TextDetectionResult detectText(const std::vector<TextObservation>& observations, const DetectionRuleSwitches& rules,
                               int bitmapWidth, int bitmapHeight, double scale);

class PixelBuffer;
// The same for the bitmap the observations were read from, whose ink each cover is also grown
// over where the recogniser read its string short (see growCoversOverInk).
TextDetectionResult detectText(const std::vector<TextObservation>& observations, const DetectionRuleSwitches& rules,
                               const PixelBuffer& bitmap, double scale);

// The detected text as the history keeps it: lines joined with "\n", spaces and tabs trimmed
// from both ends (line breaks kept).
std::string joinedDetectedText(const std::vector<std::string>& lines);

}  // namespace pictova
