#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace pictova {

class SettingsStore;

enum class AnnotationColorType { Text, Arrow, Shape, Redact };
inline constexpr std::array<AnnotationColorType, 4> kAllAnnotationColorTypes = {
    AnnotationColorType::Text, AnnotationColorType::Arrow, AnnotationColorType::Shape, AnnotationColorType::Redact};

// "text", "arrow", "shape", "redact".
const char* rawValue(AnnotationColorType type);
std::optional<AnnotationColorType> annotationColorTypeFromString(std::string_view raw);

// Per-type annotation colours, falling back to the older single-colour keys.
class AnnotationColorDefaults {
 public:
  explicit AnnotationColorDefaults(SettingsStore& store) : store_(store) {}

  // "settings.annotation.<type>-color"
  static std::string colorKey(AnnotationColorType type);
  std::string color(AnnotationColorType type) const;
  // Raw value to colour, for all four types.
  std::map<std::string, std::string> allColors() const;
  // Writes the type's key; the redaction colour also keeps "settings.redact-color" in step.
  void setColor(const std::string& color, AnnotationColorType type);

 private:
  SettingsStore& store_;
};

class AnnotationTextDefaults {
 public:
  explicit AnnotationTextDefaults(SettingsStore& store) : store_(store) {}
  std::int64_t size() const;
  void setSize(std::int64_t size);

 private:
  SettingsStore& store_;
};

// "pixelate" or "solid"; anything else is stored as "pixelate".
class AnnotationRedactDefaults {
 public:
  explicit AnnotationRedactDefaults(SettingsStore& store) : store_(store) {}
  std::string mode() const;
  void setMode(const std::string& mode);

 private:
  SettingsStore& store_;
};

// Style "normal", "right", "left" (else "normal"); weight "small", "medium", "large" (else "medium").
class AnnotationArrowDefaults {
 public:
  explicit AnnotationArrowDefaults(SettingsStore& store) : store_(store) {}
  std::string style() const;
  void setStyle(const std::string& style);
  std::string weight() const;
  void setWeight(const std::string& weight);

 private:
  SettingsStore& store_;
};

}  // namespace pictova
