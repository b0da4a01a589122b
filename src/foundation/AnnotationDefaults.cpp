/*
 * Reads and writes the annotation settings: a colour per type, the text size, the redaction mode
 * and the arrow's style and weight. The setters for mode, style and weight store a listed value or
 * else a default, while their getters pass on the stored string unchecked. The raw name of a
 * colour type is part of its settings key and also its key in the map of all colours.
 */
#include "foundation/AnnotationDefaults.h"

#include <algorithm>
#include <initializer_list>

#include "foundation/SettingsStore.h"

namespace pictova {
namespace {

constexpr const char* kTextSizeKey = "settings.annotation.text-size";
constexpr const char* kRedactModeKey = "settings.annotation.redact-mode";
constexpr const char* kArrowStyleKey = "settings.annotation.arrow-style";
constexpr const char* kArrowWeightKey = "settings.annotation.arrow-weight";

// The comparison is exact, case included: for the redaction mode "solid" is kept, but "Solid"
// becomes "pixelate".
std::string allowedOr(const std::string& value, std::initializer_list<const char*> allowed, const char* fallback) {
  return std::any_of(allowed.begin(), allowed.end(), [&](const char* a) { return value == a; }) ? value
                                                                                                : std::string(fallback);
}

}  // namespace

const char* rawValue(AnnotationColorType type) {
  switch (type) {
    case AnnotationColorType::Text: return "text";
    case AnnotationColorType::Arrow: return "arrow";
    case AnnotationColorType::Shape: return "shape";
    case AnnotationColorType::Redact: return "redact";
  }
  return "";
}

// Searches by way of rawValue, so both directions share one set of names. A new type must also be
// listed in kAllAnnotationColorTypes to be found.
std::optional<AnnotationColorType> annotationColorTypeFromString(std::string_view raw) {
  for (auto type : kAllAnnotationColorTypes)
    if (raw == rawValue(type)) return type;
  return std::nullopt;
}

std::string AnnotationColorDefaults::colorKey(AnnotationColorType type) {
  return std::string("settings.annotation.") + rawValue(type) + "-color";
}

// With no arrow colour stored and "settings.control-color" at "#00ff00", the arrow is "#00ff00";
// with neither stored it is "#ff0000".
std::string AnnotationColorDefaults::color(AnnotationColorType type) const {
  const std::string older = type == AnnotationColorType::Redact
                                ? store_.readString("settings.redact-color", "#000000")
                                : store_.readString("settings.control-color", "#ff0000");
  return store_.readString(colorKey(type), older);
}

std::map<std::string, std::string> AnnotationColorDefaults::allColors() const {
  std::map<std::string, std::string> colors;
  for (auto type : kAllAnnotationColorTypes) colors[rawValue(type)] = color(type);
  return colors;
}

// Text, arrow and shape leave "settings.control-color" alone: it is the fallback of all three, so
// writing it for one would recolour the others that have no colour of their own.
void AnnotationColorDefaults::setColor(const std::string& color, AnnotationColorType type) {
  store_.set(colorKey(type), color);
  if (type == AnnotationColorType::Redact) store_.set("settings.redact-color", color);
}

// No range is applied here, on reading or on writing.
std::int64_t AnnotationTextDefaults::size() const { return store_.readInteger(kTextSizeKey, 32); }
void AnnotationTextDefaults::setSize(std::int64_t size) { store_.set(kTextSizeKey, size); }

std::string AnnotationRedactDefaults::mode() const { return store_.readString(kRedactModeKey, "pixelate"); }
void AnnotationRedactDefaults::setMode(const std::string& mode) {
  store_.set(kRedactModeKey, allowedOr(mode, {"pixelate", "solid"}, "pixelate"));
}

std::string AnnotationArrowDefaults::style() const { return store_.readString(kArrowStyleKey, "normal"); }
void AnnotationArrowDefaults::setStyle(const std::string& style) {
  store_.set(kArrowStyleKey, allowedOr(style, {"normal", "right", "left"}, "normal"));
}

std::string AnnotationArrowDefaults::weight() const { return store_.readString(kArrowWeightKey, "medium"); }
void AnnotationArrowDefaults::setWeight(const std::string& weight) {
  store_.set(kArrowWeightKey, allowedOr(weight, {"small", "medium", "large"}, "medium"));
}

}  // namespace pictova
