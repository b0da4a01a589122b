#pragma once

#include <optional>
#include <string>
#include <vector>

#include "text/TextDetection.h"

namespace pictova {

class SettingsStore;

// What "pictova beautify IN -o OUT [options]" asks for. Every value is checked here, before
// anything is read or displayed; options left out keep the user's settings.
struct BeautifyOptions {
  // The ranges of the inspector's sliders.
  static constexpr int kMaxPadding = 400;
  static constexpr int kMaxInset = 100;
  static constexpr int kMaxRadius = 100;
  static constexpr int kMaxShadow = 100;

  enum class Format { png, jpeg };

  std::string input;
  std::string output;  // "-" for standard output
  Format format = Format::png;
  std::optional<int> padding;
  std::optional<int> inset;
  std::optional<int> radius;
  std::optional<int> shadow;
  std::optional<std::string> backgroundID;     // a built-in background, or "custom" with the colour
  std::optional<std::string> backgroundColor;  // "#RRGGBB" for a plain background
  std::optional<std::string> ratio;
  std::optional<std::string> watermark;  // empty: no watermark
  std::optional<std::string> preset;
  // Automatic redaction: none keeps the user's switches; otherwise redaction is on with exactly
  // these rules, or off when the set is empty ("none").
  std::optional<DetectionRuleSwitches> redact;
  bool verbose = false;
  bool help = false;

  // None with error filled (one line, no trailing newline) when an argument is wrong.
  static std::optional<BeautifyOptions> parse(const std::vector<std::string>& arguments, std::string* error);
  static std::string usage();

  // The picture format an output name asks for: ".png", ".jpg", ".jpeg" (any case); standard
  // output gets PNG. None for any other name.
  static std::optional<Format> formatForOutput(const std::string& output);
  // Whether the page knows the background identifier.
  static bool isKnownBackground(const std::string& id);

  // Writes the options that were given into the settings the editor reads (the preset, when
  // asked for, is chosen by the caller before the editor applies it).
  void applyTo(SettingsStore& store) const;
};

}  // namespace pictova
