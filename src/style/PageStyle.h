#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace pictova {

// The editor's render settings that style the page.
struct RenderProperties {
  int paddingValue = 100;
  int insetValue = 20;
  bool insetEnabled = true;
  std::optional<std::string> borderColor;  // #RRGGBB
  int borderRadiusValue = 20;
  bool useWindowBorder = false;
  int shadowValue = 25;
  int tiltXValue = 15;
  int tiltYValue = 15;
  bool isWatermarkEnabled = true;
  std::string watermarkText;
  std::string backgroundID = "desktop";
  std::string localBackgroundOption;
  std::string localBackgroundPlain;
  std::string localBackgroundStart;
  std::string localBackgroundStop;
  std::string ratioValue = "auto";

  // The watermark line as shown: the text when enabled, else empty.
  std::string shownWatermark() const { return isWatermarkEnabled ? watermarkText : std::string(); }
  // The inset in points as drawn: 0 while the inset is off.
  int effectiveInset() const { return insetEnabled ? insetValue : 0; }
};

// What the background rules need from outside: the desktop picture, the custom background file,
// and the built-in artwork as base64 JPEG.
struct BackgroundSources {
  std::optional<std::string> desktopBackgroundPath;
  std::optional<std::string> customBackgroundReference;
  std::function<std::string(std::string_view name)> artworkBase64;
};

// The background rule for the page's .background element (may be empty). Colours that are not
// "#RRGGBB" fall back to their setting's default (logged); paths are escaped for CSS.
std::string backgroundRuleText(const RenderProperties& properties, const BackgroundSources& sources);

// The rule text of a built-in gradient identifier, or nothing.
std::optional<std::string_view> gradientRuleText(std::string_view backgroundID);

// The page's whole style sheet for an image of W x H points; empty without an image (W or H 0).
std::string buildStyleSheet(const RenderProperties& properties, double W, double H, const BackgroundSources& sources);

// The script that swaps the style and the watermark of a page loaded from the legacy document.
// The style sheet goes into a template literal and the watermark into a string literal, both
// escaped for JavaScript.
std::string legacyStyleScript(const std::string& styleSheet, const std::string& watermarkText);

}  // namespace pictova
