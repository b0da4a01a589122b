/*
 * Reads one image file, recognises its text and prints the result as plain lines or as JSON. The
 * arguments are checked first; then the file is decoded, its pixels go to the recogniser, and the
 * observations that come back go through detectText, whose result serves both output forms. Each
 * stage can stop the run: status 2 means wrong arguments, 1 an unreadable image or failed
 * recognition, 0 success. Results and requested help go to stdout, error messages to stderr.
 */
#include "app/TextCommand.h"

#include <cstdio>
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <variant>

#include "foundation/GLibMainQueue.h"
#include "image/ImageDecoder.h"
#include "text/TesseractTextProvider.h"
#include "text/TextDetection.h"

namespace pictova {

namespace {

constexpr const char* kUsage =
    "Usage: pictova text IN [--json]\n"
    "Recognises the text in the image file IN and prints its lines.\n"
    "  --json  print the lines, the sensitive-text rectangles with the rule that found each, and the\n"
    "          word rectangles, in image points with the origin at the bottom-left corner\n";

nlohmann::json rectJson(const TextRect& rect) {
  return {{"x", rect.x}, {"y", rect.y}, {"width", rect.width}, {"height", rect.height}};
}

}  // namespace

int runTextCommand(int argc, char** argv) {
  std::string input;
  bool json = false;
  for (int i = 1; i < argc; ++i) {
    std::string argument = argv[i] ? argv[i] : "";
    if (argument == "--json") {
      json = true;
    } else if (argument == "--help" || argument == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (argument == "--") {
      // After "--" the next argument is the image even when it begins with a dash: "-- -scan.png"
      // reads -scan.png. When an image is already given, the "--" is skipped and the next argument
      // is parsed as usual.
      if (i + 1 < argc && input.empty()) input = argv[++i];
    } else if (!argument.empty() && argument[0] == '-') {
      std::fprintf(stderr, "pictova text: unknown option %s\n%s", argument.c_str(), kUsage);
      return 2;
    } else if (input.empty()) {
      input = argument;
    } else {
      std::fprintf(stderr, "pictova text: only one image at a time\n%s", kUsage);
      return 2;
    }
  }
  if (input.empty()) {
    std::fputs(kUsage, stderr);
    return 2;
  }

  DecodeResult decoded = decodeImageFile(input);
  if (!decoded) {
    std::fprintf(stderr, "pictova text: cannot read %s: %s\n", input.c_str(), decoded.message.c_str());
    return 1;
  }
  DecodedImage& image = *decoded.image;
  // Moves only the pixels out of the decoded image; its scale is still read below.
  auto bitmap = std::make_shared<const PixelBuffer>(std::move(image.pixels));
  // A scale of 0 or less counts as 1, which keeps the divisions by it below from dividing by zero.
  double scale = image.scale > 0 ? image.scale : 1;

  TesseractTextProvider provider(GLibMainQueue::shared());
  // The provider works on its own threads; this one only waits for the answer.
  TextObservationResult result = observeAndWait(provider, bitmap, scale);
  if (auto* error = std::get_if<TextProcessingError>(&result)) {
    std::fprintf(stderr, "pictova text: %s\n", error->description().c_str());
    return 1;
  }
  const auto& observations = std::get<std::vector<TextObservation>>(result);
  TextDetectionResult detection = detectText(observations, {}, *bitmap, scale);

  if (!json) {
    for (const auto& line : detection.detectedText) std::cout << line << '\n';
    std::cout.flush();
    return 0;
  }
  nlohmann::json out;
  // Pixels divided by the scale give points: a width of 300 pixels at scale 2 is printed as 150.
  out["image"] = {{"width", bitmap->width() / scale}, {"height", bitmap->height() / scale}, {"scale", scale}};
  out["lines"] = detection.detectedText;
  // Set to an empty array first, so that an image without finds prints [] instead of lacking the
  // key.
  out["sensitive"] = nlohmann::json::array();
  for (const auto& item : detection.sensitive) {
    auto entry = rectJson(item.rect);
    entry["rule"] = std::string(detectionRuleInfo(item.rule).name);
    out["sensitive"].push_back(std::move(entry));
  }
  out["words"] = nlohmann::json::array();
  for (const auto& word : detection.words) out["words"].push_back(rectJson(word));
  // Replacement characters stand in for bytes that are not UTF-8, so odd recogniser output
  // cannot break the JSON.
  std::cout << out.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
  std::cout.flush();
  return 0;
}

}  // namespace pictova
