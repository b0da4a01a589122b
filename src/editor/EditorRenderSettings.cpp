/*
 * Turns the stored settings into the values an editor draws with, and those values into what
 * others consume: canvas size, style sheet, page payloads, presets and the saved render context.
 * readControls and loadLocalDefaults fill the members, and the const methods then work from that
 * copy, so a change in the store shows up only after another read. The watermark field and the
 * capture date are set from outside and must be in place before readControls resolves the
 * watermark.
 */
#include "editor/EditorRenderSettings.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include <glib.h>

#include "editor/BackgroundFiles.h"
#include "editor/ReopenHistory.h"
#include "foundation/AnnotationDefaults.h"
#include "foundation/SettingsStore.h"
#include "image/EditorImageState.h"
#include "style/NamedArtwork.h"
#include "style/WatermarkParser.h"

namespace pictova {

namespace {

// Reads a slider as a whole number by dropping the fraction, so 19.9 gives 19 and -0.5 gives 0.
int readSlider(const SettingsStore& store, const char* key, int fallback) {
  // Sliders store doubles; the render settings use their integer value.
  const double value = store.readDouble(key, fallback);
  // Written as a negated range so that NaN, which fails both comparisons, also takes the fallback;
  // converting NaN or a value beyond the int range would be undefined behaviour.
  if (!(value > -1e6 && value < 1e6)) return fallback;
  return static_cast<int>(value);
}

}  // namespace

void EditorRenderSettings::readControls(const SettingsStore& store, const EditorImageState& image) {
  RenderProperties& p = properties;
  p.paddingValue = readSlider(store, "settings.padding", 100);
  p.insetEnabled = image.insetEnabled;
  p.insetValue = readSlider(store, "settings.inset", 20);
  p.borderColor = image.borderColor;
  p.useWindowBorder = image.useWindowBorder;
  // A window shot ignores the slider, whose stored value stays untouched for other images.
  p.borderRadiusValue = image.useWindowBorder ? WINDOW_BORDER_RADIUS : readSlider(store, "settings.border-radius", 20);
  p.shadowValue = readSlider(store, "settings.shadow", 25);
  p.tiltXValue = 15;
  p.tiltYValue = 15;
  p.isWatermarkEnabled = store.readBool("settings.show-watermark", true);
  // The raw field text is kept in watermarkFieldText and only the resolved line goes into the
  // properties, so a later read can resolve it again for another capture date.
  p.watermarkText = WatermarkParser::resolve(watermarkFieldText, captureDate);
  p.backgroundID = store.readString("settings.background-id", "rain");
  p.localBackgroundOption = store.readString("settings.bg-color.option", "plain");
  p.localBackgroundPlain = store.readString("settings.bg-color.plain", "#40a5d2");
  p.localBackgroundStart = store.readString("settings.bg-color.gradient-start", "#c04180");
  p.localBackgroundStop = store.readString("settings.bg-color.gradient-stop", "#e55074");
  p.ratioValue = store.readString("settings.ratio", "auto");
  customBackgroundPath = store.readString("settings.custom-background-path", "");
  autoRedactEnabled = store.readBool("settings.auto-redact", true);
  insetBalanceValue = store.readBool("settings.inset-balance", true);
}

void EditorRenderSettings::loadLocalDefaults(SettingsStore& store) {
  localAnnotationColors = AnnotationColorDefaults(store).allColors();
  localTextDefaultSize = AnnotationTextDefaults(store).size();
  localRedactDefaultMode = AnnotationRedactDefaults(store).mode();
  localArrowDefaultStyle = AnnotationArrowDefaults(store).style();
  localArrowDefaultWeight = AnnotationArrowDefaults(store).weight();
}

// Uses the effective inset rather than the slider value, and the watermark as shown, so a hidden
// watermark counts as empty text in the layout.
ImageSize EditorRenderSettings::imageSize(double W, double H) const {
  return ImageSize(properties.effectiveInset(), properties.paddingValue, properties.ratioValue, shownWatermark(), W, H,
                   /*print=*/false);
}

std::string EditorRenderSettings::styleSheet(double W, double H) const {
  return buildStyleSheet(properties, W, H, backgroundSources());
}

// Collects what the background rules may need. Artwork is handed over as a function that encodes a
// picture when asked, while file backgrounds are given as URIs, which are left unset when there is
// no usable file.
BackgroundSources EditorRenderSettings::backgroundSources() const {
  BackgroundSources sources;
  sources.artworkBase64 = [](std::string_view name) { return NamedArtwork::base64JPEG(name); };
  auto fileURI = [](const std::string& path) -> std::optional<std::string> {
    // g_filename_to_uri returns null for a path that is not absolute, and otherwise a string that
    // the caller must release with g_free.
    gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
    if (!uri) return std::nullopt;
    std::string text = uri;
    g_free(uri);
    return text;
  };
  if (backgroundFiles) {
    // Only the background in use is looked up: finding the desktop picture reads files.
    if (properties.backgroundID == "desktop") {
      if (auto path = backgroundFiles->desktopBackgroundPath()) sources.desktopBackgroundPath = fileURI(path->string());
    } else if (properties.backgroundID == "custom" && properties.localBackgroundOption == "file") {
      if (auto reference = backgroundFiles->customBackgroundReference()) {
        // "<path>?cacheID=custom-<n>": the path becomes a URI, the query stays.
        const auto query = reference->find('?');
        if (auto uri = fileURI(reference->substr(0, query))) {
          sources.customBackgroundReference = *uri + (query == std::string::npos ? "" : reference->substr(query));
        }
      }
    }
    // With background files attached, the plain path below is not consulted, even if the lookup
    // found nothing.
    return sources;
  }
  std::error_code error;
  if (!customBackgroundPath.empty() && std::filesystem::is_regular_file(customBackgroundPath, error)) {
    sources.customBackgroundReference = fileURI(customBackgroundPath);
  }
  return sources;
}

nlohmann::json EditorRenderSettings::annotationDefaultsPayload(SettingsStore& store) const {
  const AnnotationColorDefaults stored(store);
  nlohmann::json colors = nlohmann::json::object();
  for (AnnotationColorType type : kAllAnnotationColorTypes) {
    const std::string raw = rawValue(type);
    // This window's own colour wins; the store fills in a type the window has no entry for, so the
    // payload has a colour for each type in the list.
    auto local = localAnnotationColors.find(raw);
    colors[raw] = local != localAnnotationColors.end() ? local->second : stored.color(type);
  }
  return {{"annotationDefaults", colors},
          {"textDefaults", {{"size", localTextDefaultSize}}},
          {"redactDefaults", {{"mode", localRedactDefaultMode}}},
          {"arrowDefaults", {{"style", localArrowDefaultStyle}, {"weight", localArrowDefaultWeight}}}};
}

void EditorRenderSettings::fillLegacyDocumentDefaults(LegacyDocumentInputs& inputs, SettingsStore& store) const {
  auto payload = annotationDefaultsPayload(store);
  // Goes through the payload so that the legacy document gets the same local-then-stored colour
  // choice as the shell page.
  for (auto& [type, color] : payload["annotationDefaults"].items()) inputs.annotationColors[type] = color;
  inputs.textSize = localTextDefaultSize;
  inputs.redactMode = localRedactDefaultMode;
  inputs.arrowStyle = localArrowDefaultStyle;
  inputs.arrowWeight = localArrowDefaultWeight;
  inputs.autoRedactEnabled = autoRedactEnabled;
  inputs.watermarkText = shownWatermark();
}

EditorPreset EditorRenderSettings::currentPreset() const {
  EditorPreset preset;
  preset.padding = properties.paddingValue;
  // The slider value is saved, not the effective inset; whether the inset is on belongs to the
  // image and is saved by renderSettingsJSON.
  preset.inset = properties.insetValue;
  preset.borderRadius = properties.borderRadiusValue;
  preset.shadow = properties.shadowValue;
  preset.backgroundID = properties.backgroundID;
  preset.ratio = properties.ratioValue;
  preset.watermark = properties.watermarkText;
  preset.isBalanceEnabled = insetBalanceValue;
  preset.isEmailRedactEnabled = autoRedactEnabled;
  preset.customBackgroundPath = customBackgroundPath;
  preset.isWatermarkEnabled = properties.isWatermarkEnabled;
  preset.ratioTemplate = ratioTemplate;
  preset.bgOption = properties.localBackgroundOption;
  preset.bgPlain = properties.localBackgroundPlain;
  preset.bgStart = properties.localBackgroundStart;
  preset.bgStop = properties.localBackgroundStop;
  // A type without a working colour stays unset in the preset, and applyPreset later falls back to
  // the control or redact colour for it.
  auto color = [this](const char* type) -> std::optional<std::string> {
    auto found = localAnnotationColors.find(type);
    if (found == localAnnotationColors.end()) return std::nullopt;
    return found->second;
  };
  preset.textColor = color("text");
  preset.arrowColor = color("arrow");
  preset.shapeColor = color("shape");
  preset.redactColor = color("redact");
  // Clamped while still 64 bits wide, so the narrowing to int cannot overflow: 4 becomes 8 and
  // 1000 becomes 256.
  preset.textSize = static_cast<int>(std::clamp<std::int64_t>(localTextDefaultSize, 8, 256));
  preset.redactMode = localRedactDefaultMode;
  preset.arrowStyle = localArrowDefaultStyle;
  preset.arrowWeight = localArrowDefaultWeight;
  return preset;
}

nlohmann::json EditorRenderSettings::renderSettingsJSON(const EditorImageState& image) const {
  // The list encoder is used for one preset and its first element taken out again. With exceptions
  // switched off, bad text gives a discarded value, which ends in the null result.
  const nlohmann::json presets = nlohmann::json::parse(encodePresets({currentPreset()}), nullptr, false);
  if (presets.is_discarded() || !presets.is_array() || presets.empty()) return nullptr;
  nlohmann::json settings{
      {"preset", presets[0]},
      {"tiltX", properties.tiltXValue},
      {"tiltY", properties.tiltYValue},
      {"resolvedWatermark", shownWatermark()},
      {"insetEnabled", image.insetEnabled},
      {"useWindowBorder", image.useWindowBorder},
      {"insetBackgroundDetected", image.insetBackgroundDetected},
      {"smartWrapTextEnabled", image.smartWrapTextEnabled},
      {"useYOffset", image.useYOffset},
  };
  // Border colour and insets are left out when unset; applyRenderSettings clears both when it
  // finds no such key.
  if (image.borderColor) settings["borderColor"] = *image.borderColor;
  if (image.edgeInsetsValue) {
    const EdgeInsets& e = *image.edgeInsetsValue;
    settings["edgeInsets"] = {{"x", e.left}, {"y", e.top}, {"width", e.right}, {"height", e.bottom}};
  }
  return settings;
}

std::optional<EditorRenderContextSnapshot> EditorRenderSettings::renderContext(const EditorImageState& image) const {
  // A context needs both an image and the input it was derived from, and there is none if the look
  // cannot be encoded.
  if (!image.currentImage || !image.activeEditorInputSnapshot) return std::nullopt;
  nlohmann::json settings = renderSettingsJSON(image);
  if (!settings.is_object()) return std::nullopt;
  EditorRenderContextSnapshot snapshot;
  snapshot.editorInput = editorInputToJSON(*image.activeEditorInputSnapshot);
  snapshot.renderSettings = std::move(settings);
  if (image.activeEditorInputSnapshot->kind == EditorInputSnapshot::Kind::smartWrapArtifact) {
    // For a smart-wrap input the URL is turned back into a file path so the snapshot can name the
    // artifact. A URL that is not a file URI gives null, and the snapshot then has no artifact
    // file.
    if (gchar* path = g_filename_from_uri(image.activeEditorInputSnapshot->url.c_str(), nullptr, nullptr)) {
      snapshot.artifactFile = std::filesystem::path(path);
      g_free(path);
    }
  }
  return snapshot;
}

}  // namespace pictova
