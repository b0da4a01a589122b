#pragma once

#include <chrono>
#include <map>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "editor/EditorSessionTypes.h"
#include "style/EditorPreset.h"
#include "style/ImageSize.h"
#include "style/LegacyDocument.h"
#include "style/PageStyle.h"

namespace pictova {

class BackgroundFiles;
class SettingsStore;
struct EditorImageState;

// The render settings an editor is drawing with: the look of the background and frame read from
// the settings its controls are bound to, the watermark field as the editor holds it, and the
// editor's own working annotation defaults. Builds what the page is given from them: the style
// sheet, the canvas size, the loadCapture defaults and the render context of a revision.
// Plain data and pure functions apart from the store reads; main thread only.
class EditorRenderSettings {
 public:
  // The watermark field of this editor; filled when an editor is prepared.
  std::string watermarkFieldText;
  // When the capture was taken; the watermark's date variables are resolved for it.
  std::chrono::system_clock::time_point captureDate = std::chrono::system_clock::now();

  // Render settings in force (after readControls).
  RenderProperties properties;
  bool autoRedactEnabled = true;
  bool insetBalanceValue = true;
  std::string customBackgroundPath;
  std::optional<RatioTemplate> ratioTemplate;
  // Where the desktop picture and the custom image file come from; none: the custom background
  // path is used as it is, and there is no desktop picture.
  BackgroundFiles* backgroundFiles = nullptr;

  // This window's working annotation defaults (loaded from the store when prepared).
  std::map<std::string, std::string> localAnnotationColors;
  std::int64_t localTextDefaultSize = 32;
  std::string localRedactDefaultMode = "pixelate";
  std::string localArrowDefaultStyle = "normal";
  std::string localArrowDefaultWeight = "medium";

  // Reads the bound settings (and the image's frame analysis) into the render settings. The
  // tilt is fixed at 15 (no rotation); the corner radius of a window shot is fixed by the style.
  void readControls(const SettingsStore& store, const EditorImageState& image);
  // Loads the working annotation defaults from the store.
  void loadLocalDefaults(SettingsStore& store);

  // The canvas for an image of W x H points under these settings.
  ImageSize imageSize(double W, double H) const;
  // The page's style sheet for an image of W x H points (empty without an image).
  std::string styleSheet(double W, double H) const;
  // The watermark line as shown (empty when switched off).
  std::string shownWatermark() const { return properties.shownWatermark(); }

  // "annotationDefaults", "textDefaults", "redactDefaults", "arrowDefaults" of the page payloads.
  nlohmann::json annotationDefaultsPayload(SettingsStore& store) const;
  // The annotation defaults part of the legacy document.
  void fillLegacyDocumentDefaults(LegacyDocumentInputs& inputs, SettingsStore& store) const;

  // The current look as a preset (empty name).
  EditorPreset currentPreset() const;
  // How the current image was derived and styled, for the revision bookkeeping and the history.
  std::optional<EditorRenderContextSnapshot> renderContext(const EditorImageState& image) const;
  // The render settings' JSON form on their own (null when the look cannot be encoded).
  nlohmann::json renderSettingsJSON(const EditorImageState& image) const;

  // What the background rules are given: the built-in artwork and the custom background file.
  BackgroundSources backgroundSources() const;
};

}  // namespace pictova
